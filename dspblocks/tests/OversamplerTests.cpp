/*
 * Checks how Oversampler carries a block between the outer rate and an inner rate with getFactor()
 * times as many samples. Going up, outer samples are joined by straight ramps; coming down, the
 * signal passes half-band decimators. Both directions keep state from one block to the next, and a
 * change of level clears it. The tests feed known signals to an object from makeOversampler and
 * compare the results with closed forms, with exact copies at level 0, and with an allocation
 * count of zero.
 */
#include "dspblocks/resampling/Oversampler.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Tamber::Dsp::HalfBandDecimator;
using Tamber::Dsp::Oversampler;

// The channel counts go to prepare before setLevel picks the rate. Tests that only bring a signal
// down ask for 0 inputs and 1 output.
Oversampler makeOversampler(int level, int inputs = 1, int outputs = 1)
{
    Oversampler oversampler;
    oversampler.prepare(inputs, outputs);
    oversampler.setLevel(level);
    return oversampler;
}

// The level in dB of a sine at frequency (in cycles per outer sample) after it was
// brought down from the inner rate, measured once the decimators have settled.
double decimatedLevelDb(int level, double frequency)
{
    Oversampler oversampler = makeOversampler(level, 0, 1);
    const int factor = oversampler.getFactor();
    constexpr int frames = 4096;
    std::vector<float> inner(static_cast<std::size_t>(frames * factor));
    // One inner step advances the phase by frequency / factor cycles, so a tone keeps its
    // frequency per outer sample whatever the level.
    for (std::size_t i = 0; i < inner.size(); ++i)
        inner[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / factor));
    std::vector<float> outer(frames);
    oversampler.downsample(0, inner.data(), outer.data(), frames);
    double sum = 0.0;
    // The first 1024 outputs still hold the start from silence and are left out. The other 3072
    // give a mean square; dividing it by 0.5, the mean square of a unit sine, makes an unchanged
    // tone read 0 dB.
    for (int i = 1024; i < frames; ++i)
        sum += static_cast<double>(outer[static_cast<std::size_t>(i)]) * outer[static_cast<std::size_t>(i)];
    return 10.0 * std::log10(sum / (frames - 1024) / 0.5);
}

TEST(Oversampler, DecimationKeepsTheOuterBandAndRemovesWhatLiesAboveIt)
{
    struct Case
    {
        const char* why;
        int level;
        double frequency; // cycles per outer sample: 0.5 is the outer Nyquist frequency
        double lowestDb, highestDb;
    };
    // A tone at 0.75 folds to 0.25 when the outer rate is reached, and one at 1.75 folds to 0.25
    // at twice the outer rate. After folding, a later stage cannot tell it from a wanted tone, so
    // the stage that halves the rate at that point has to remove it.
    const Case cases[] = {
        {"a tone well inside the outer band passes at one octave", 1, 0.2, -0.05, 0.05},
        {"and at four octaves", 4, 0.2, -0.05, 0.05},
        {"a tone just above the outer Nyquist frequency is gone at one octave", 1, 0.75, -200.0, -80.0},
        {"and at four octaves", 4, 0.75, -200.0, -80.0},
        {"an image above the first octave is gone at two octaves", 2, 1.75, -200.0, -80.0},
        {"and at three", 3, 1.75, -200.0, -80.0},
    };
    for (const auto& c : cases)
    {
        const double db = decimatedLevelDb(c.level, c.frequency);
        // An output of exact zeros would read minus infinity and fail even the -200 dB bound, so a
        // dead output does not count as good rejection.
        EXPECT_GE(db, c.lowestDb) << c.why;
        EXPECT_LE(db, c.highestDb) << c.why;
    }
}

TEST(Oversampler, DcThroughEveryStageSettlesAtTheStagesGain)
{
    for (int level = 1; level <= Oversampler::maxLevel; ++level)
    {
        Oversampler oversampler = makeOversampler(level, 0, 1);
        constexpr int frames = 256;
        std::vector<float> inner(static_cast<std::size_t>(frames * oversampler.getFactor()), 1.0f);
        std::vector<float> outer(frames);
        oversampler.downsample(0, inner.data(), outer.data(), frames);
        // Each octave multiplies the level by the gain of one decimator, so level 3 ends at
        // dcGain() cubed. Only the last of the 256 outputs is read, when the stages have settled.
        EXPECT_NEAR(outer.back(), std::pow(HalfBandDecimator::dcGain(), static_cast<float>(level)), 1e-6f) << level;
    }
}

TEST(Oversampler, UpsamplingRampsFromEachSampleToTheNextAcrossBlocks)
{
    for (int level = 1; level <= Oversampler::maxLevel; ++level)
    {
        Oversampler oversampler = makeOversampler(level);
        const int factor = oversampler.getFactor();
        const float first[] = {1.0f, 1.0f, -1.0f};
        std::vector<float> inner(3 * static_cast<std::size_t>(factor));
        oversampler.upsample(0, first, inner.data(), 3);
        // Inner sample k lies (k + 1) / factor of the way to the new outer sample, so the ramp
        // lands on it with its last step. At factor 4 the three inputs give 0.25, 0.5, 0.75, 1,
        // then four times 1, then 0.5, 0, -0.5, -1.
        for (int k = 0; k < factor; ++k)
        {
            EXPECT_FLOAT_EQ(inner[static_cast<std::size_t>(k)], static_cast<float>(k + 1) / factor)
                << "from the silence before the first block, level " << level;
            EXPECT_EQ(inner[static_cast<std::size_t>(factor + k)], 1.0f) << "a held value stays, level " << level;
            EXPECT_FLOAT_EQ(inner[static_cast<std::size_t>(2 * factor + k)],
                            1.0f - 2.0f * static_cast<float>(k + 1) / factor)
                << "down to -1, level " << level;
        }
        EXPECT_EQ(inner.back(), -1.0f) << "each outer sample is reached exactly";

        const float second[] = {0.0f};
        oversampler.upsample(0, second, inner.data(), 1);
        EXPECT_FLOAT_EQ(inner[0], -1.0f + 1.0f / factor)
            << "the next block starts from the last sample, level " << level;
        oversampler.upsample(0, nullptr, inner.data(), 1);
        EXPECT_EQ(inner[static_cast<std::size_t>(factor - 1)], 0.0f) << "a missing channel is silence";
    }
}

TEST(Oversampler, ANewLevelStartsFromSilence)
{
    Oversampler oversampler = makeOversampler(2, 1, 1);
    std::vector<float> inner(64 * 4, 0.7f);
    std::vector<float> outer(64, 0.7f);
    // Running 0.7 through both directions leaves a last sample for the ramp and a history in the
    // decimators, the two states the level change has to clear.
    oversampler.upsample(0, outer.data(), inner.data(), 64);
    oversampler.downsample(0, inner.data(), outer.data(), 64);

    oversampler.setLevel(3);
    EXPECT_EQ(oversampler.getFactor(), 8);
    std::vector<float> silence(64 * 8, 0.0f);
    oversampler.downsample(0, silence.data(), outer.data(), 64);
    for (const float x : outer)
        ASSERT_EQ(x, 0.0f) << "nothing of the old signal is left in the decimators";
    const float one = 1.0f;
    oversampler.upsample(0, &one, inner.data(), 1);
    // A ramp that still began at the old 0.7 would give 0.7 + 0.3 / 8 = 0.7375 here instead of
    // 0.125.
    EXPECT_FLOAT_EQ(inner[0], 1.0f / 8.0f) << "the ramp starts from silence again";
}

TEST(Oversampler, LevelZeroCopiesBothWaysAndLevelsAreClamped)
{
    Oversampler oversampler = makeOversampler(0);
    EXPECT_EQ(oversampler.getFactor(), 1);
    const float in[] = {0.1f, -0.3f, 0.7f};
    float out[3] = {};
    oversampler.upsample(0, in, out, 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(in, in + 3));
    float down[3] = {};
    oversampler.downsample(0, out, down, 3);
    EXPECT_EQ(std::vector<float>(down, down + 3), std::vector<float>(in, in + 3));

    oversampler.setLevel(9);
    EXPECT_EQ(oversampler.getLevel(), Oversampler::maxLevel);
    oversampler.setLevel(-1);
    EXPECT_EQ(oversampler.getLevel(), 0);
}

TEST(Oversampler, ProcessingAllocatesNothing)
{
    for (int level = 0; level <= Oversampler::maxLevel; ++level)
    {
        Oversampler oversampler = makeOversampler(level, 2, 2);
        std::vector<float> outer(128, 0.5f);
        std::vector<float> inner(128 * 16);
        // The counter starts after prepare, setLevel and the two vectors, so their allocations are
        // not counted. The inner buffer holds 128 frames at a factor of 16.
        TestSupport::AllocationCounter counter;
        for (int channel = 0; channel < 2; ++channel)
        {
            oversampler.upsample(channel, outer.data(), inner.data(), 128);
            oversampler.downsample(channel, inner.data(), outer.data(), 128);
        }
        EXPECT_EQ(counter.allocations(), 0u) << "level " << level;
    }
}

} // namespace
