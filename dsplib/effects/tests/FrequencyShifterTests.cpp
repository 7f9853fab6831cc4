/*
 * Shifts sines and noise through a frequency shifter and checks where the tones land, how the
 * phase step follows Freq, that the feedback stays bounded and how a mode change is carried out.
 * Parameters are normalised to 0..1, so the two helpers below turn hertz and modes into such
 * values. State such as the mix and the mode in use is read between blocks, which is why some
 * tests run very short ones.
 */
#include "dsplib/effects/modulation/FrequencyShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::FrequencyShifter;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// The normalised Freq of a shift in hertz (0.01..10000 Hz, exponential).
float freqFor(float hertz)
{
    // The inverse of 0.01 x 10^(6 x value): 100 Hz gives log(10^4) / log(10^6) = 0.667. The input
    // must be above zero, and results leave 0..1 outside the stated range.
    return std::log(hertz / 0.01f) / std::log(1.0e6f);
}

float modeValue(FrequencyShifter::ShiftMode mode)
{
    // Neighbouring modes lie a third apart, with 3 at the top, so the divisor must change if a
    // mode is added.
    return static_cast<float>(mode) / 3.0f;
}

} // namespace

TEST(FrequencyShifter, A1kHzSineShiftedBy100HzLandsWhereItsModeSays)
{
    struct Case
    {
        FrequencyShifter::ShiftMode mode;
        double left;
        double right;
    };
    const Case cases[] = {
        {FrequencyShifter::Up, 1100.0, 1100.0},
        {FrequencyShifter::Down, 900.0, 900.0},
        {FrequencyShifter::Stereo, 900.0, 1100.0},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        bench.create<FrequencyShifter>();
        bench.setParameter("Mode", modeValue(c.mode));
        bench.setParameter("Freq", freqFor(100.0f));
        bench.setParameter("Mix", 1.0f);
        bench.prepare();
        const auto result = bench.run(sine(44100, 1000.0, 44100.0));
        const double expected[2] = {c.left, c.right};
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto tail = slice(result.output.channel(ch), 22050, 22050);
            // The unwanted sideband mirrors the wanted one about the 1000 Hz carrier: for 1100 Hz
            // it is 900 Hz. Over the half second measured, all three tones complete whole cycles,
            // so none leaks into another's reading.
            const double image = 2000.0 - expected[ch];
            EXPECT_GT(toneAmplitude(tail, expected[ch], 44100.0), 0.4f) << "mode " << c.mode << " channel " << ch;
            EXPECT_LT(toneAmplitude(tail, image, 44100.0), 0.02f) << "the other sideband is suppressed";
            EXPECT_LT(toneAmplitude(tail, 1000.0, 44100.0), 0.02f) << "no carrier left at Mix 100 %";
        }
    }
}

TEST(FrequencyShifter, AShiftBelowAMillionthOfTheRateStandsStill)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<FrequencyShifter>();
    bench.setParameter("Freq", freqFor(0.04f));
    // The limit is 0.0441 Hz, which the two settings 0.04 and 0.05 enclose.
    EXPECT_EQ(shifter.phaseIncrement(), 0u) << "0.04 Hz is below 1e-6 x 44100";
    bench.setParameter("Freq", freqFor(0.05f));
    EXPECT_GT(shifter.phaseIncrement(), 0u);
    bench.setParameter("Freq", 1.0f);
    // About 0.4535 x 2^31, or 973.9 million. The tolerance of 1024 is near one part in a million,
    // room for float rounding in the exponential mapping.
    EXPECT_NEAR(static_cast<double>(shifter.phaseIncrement()), 2.0 * 10000.0 / 44100.0 * 0x1p31, 1024.0)
        << "10 kHz at 44.1 kHz is 2 x 10000 / 44100 of half a cycle";
}

TEST(FrequencyShifter, TheFeedbackSignalNeverExceedsTwo)
{
    for (const auto mode : {FrequencyShifter::Up, FrequencyShifter::UpAndDown, FrequencyShifter::Stereo})
    {
        Q7EffectBench bench;
        auto& shifter = bench.create<FrequencyShifter>();
        bench.setParameter("Mode", modeValue(mode));
        bench.setParameter("Feedback", 1.0f);
        bench.setParameter("Freq", freqFor(3.0f));
        bench.prepare();
        const auto loud = noise(8192, 4.0f, 7);
        Q7RunOptions single;
        single.blockSize = 1;
        Q7AudioBuffer input = Q7AudioBuffer::fromSignal(loud, 2);
        Q7AudioBuffer output(2, static_cast<std::int64_t>(loud.size()));
        float largest = 0.0f;
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(loud.size()); ++i)
        {
            // One frame per call, so the feedback can be read after every sample; longer blocks
            // would hide peaks inside them.
            bench.processBlock(input, output, i, 1, 0);
            largest = std::max({largest, std::abs(shifter.feedbackSignal(0)), std::abs(shifter.feedbackSignal(1))});
        }
        EXPECT_LE(largest, 2.0f) << "mode " << mode;
        // Without this lower bound the test would also pass with no feedback at all.
        EXPECT_GT(largest, 1.0f) << "the clamp is reached";
    }
}

TEST(FrequencyShifter, AModeChangeFadesBelowOnePercentBeforeSwitching)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<FrequencyShifter>();
    bench.setParameter("Freq", freqFor(100.0f));
    bench.run(noise(4410, 0.5f, 1));
    ASSERT_EQ(shifter.modeInUse(), FrequencyShifter::Up);
    bench.setParameter("Mode", modeValue(FrequencyShifter::Down));

    Q7RunOptions small;
    small.blockSize = 32;
    bool switched = false;
    for (int block = 0; block < 400 && !switched; ++block)
    {
        // The mix is read before the block because the switch happens inside it, after which the
        // fade in may already have begun.
        const float mixBefore = shifter.mixInUse();
        bench.run(noise(32, 0.5f, static_cast<std::uint32_t>(block)), small);
        if (shifter.modeInUse() == FrequencyShifter::Down)
        {
            switched = true;
            EXPECT_LT(mixBefore, 0.01f) << "switched at block " << block;
            // At least 11 blocks, or 352 samples (8 ms), must have passed before the switch.
            EXPECT_GT(block, 10) << "after a fade, not at once";
        }
    }
    ASSERT_TRUE(switched);
    bench.run(noise(44100, 0.5f, 2));
    EXPECT_NEAR(shifter.mixInUse(), 1.0f, 1e-4f) << "and fades back in";
}

TEST(FrequencyShifter, AModeChangeDuringSilenceSwitchesAtOnce)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<FrequencyShifter>();
    // With a second of silence behind it the effect has nothing to fade, so the new mode must be
    // in use within the next 512 samples.
    bench.runSilence(44100);
    bench.setParameter("Mode", modeValue(FrequencyShifter::Stereo));
    bench.runSilence(512);
    EXPECT_EQ(shifter.modeInUse(), FrequencyShifter::Stereo);
}
