/*
 * Runs a high-pass effect on a test bench and checks its display texts, frequency response, cutoff
 * glide and input meters. A test creates the effect on its own bench, sets parameters by name and
 * pushes signals through it. The effect keeps its state between runs, so their order matters:
 * after moving the cutoff, the response checks let it settle on a second of silence before they
 * measure a sine's level.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/filter/HighpassFilter.h"

using Fenn::Q7M::HighpassFilter;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rateHz;

// The normalised Cutoff of a frequency in Hz (1..1000 exponential).
float cutoffAt(double hz)
{
    // Inverts 1000^x: 1000 Hz gives 1, 500 Hz about 0.9 and 31.6 Hz 0.5. The frequency must be
    // above 0, and 1 Hz gives 0, which the effect reads as 0 Hz.
    return static_cast<float>(std::log(hz) / std::log(1000.0));
}

float levelAt(Q7EffectBench& bench, double hz)
{
    const auto out = bench.run(sine(44100, hz, rateHz, 0.5f)).output.channel(0);
    // Only the second half counts, which keeps the filter's reaction to the sine's onset out. The
    // input's amplitude is 0.5, so a result of 0.5 means unity gain.
    return toneAmplitude(slice(out, 22050, 22050), hz, rateHz);
}

} // namespace

TEST(HighpassFilter, CutoffZeroReadsZeroHzAndTheControlRateIsAboutOneKilohertz)
{
    Q7EffectBench bench;
    auto& filter = bench.create<HighpassFilter>();
    EXPECT_EQ(bench.displayText("Cutoff", 0.0f), "0 Hz");
    EXPECT_EQ(bench.displayText("Cutoff", 1.0f), "1000 Hz");
    EXPECT_EQ(bench.displayText("Cutoff", 0.5f), "32 Hz");
    EXPECT_EQ(filter.controlPeriod(), 44);
    EXPECT_EQ(filter.targetCutoff(), 0.0f) << "off by default";
    bench.setSampleRate(96000.0f);
    EXPECT_EQ(filter.controlPeriod(), 96);
}

TEST(HighpassFilter, OffItPassesTheBandAndOnItCutsBelowTheCutoff)
{
    Q7EffectBench bench;
    bench.create<HighpassFilter>();
    EXPECT_NEAR(levelAt(bench, 50.0), 0.5f, 0.01f) << "off: the bass passes";
    EXPECT_NEAR(levelAt(bench, 2000.0), 0.5f, 0.05f);

    bench.setParameter("Cutoff", cutoffAt(500.0));
    bench.run(silence(44100)); // the glide's time constant is about 100 ms
    EXPECT_LT(levelAt(bench, 50.0), 0.5f * 0.05f) << "a decade below: more than 26 dB down";
    EXPECT_NEAR(levelAt(bench, 5000.0), 0.5f, 0.05f) << "a decade above: passes";
}

TEST(HighpassFilter, ResonanceRaisesAPeakAboveTheStopBand)
{
    // The section's loop rings at half the cutoff fraction of the rate (200 Hz for 400).
    float levels[2];
    for (int i = 0; i < 2; ++i)
    {
        Q7EffectBench bench;
        bench.create<HighpassFilter>();
        bench.setParameter("Cutoff", cutoffAt(400.0));
        bench.setParameter("Resonance", i == 0 ? 0.0f : 0.5f);
        bench.run(silence(44100));
        levels[i] = levelAt(bench, 200.0);
    }
    EXPECT_GT(levels[1], 3.0f * levels[0]);
    EXPECT_GT(levels[1], 0.5f * 2.0f) << "louder than the input";
}

TEST(HighpassFilter, AJumpFrom0To1000HzGlidesOverAFewHundredMilliseconds)
{
    Q7EffectBench bench;
    auto& filter = bench.create<HighpassFilter>();
    bench.setParameter("Cutoff", 1.0f);
    const float target = filter.targetCutoff();
    EXPECT_FLOAT_EQ(target, 1000.0f / 44100.0f);
    bench.run(silence(2205)); // 50 ms
    // With a time constant near 100 ms, 50 ms covers about 1 - e^-0.5 = 39 % of the way.
    EXPECT_LT(filter.smoothedCutoffValue(), 0.5f * target);
    bench.run(silence(44100));
    // After 1.05 s about e^-10.5, or 3e-5 of the jump, is left: inside the tolerance but not yet
    // exact, hence the further second before the equality check.
    EXPECT_NEAR(filter.smoothedCutoffValue(), target, 1e-4f * target);
    bench.run(silence(44100));
    EXPECT_EQ(filter.smoothedCutoffValue(), target) << "within 1e-6 it snaps";
}

TEST(HighpassFilter, InputMetersHalveOnEachReadAndSilenceZeroesThem)
{
    Q7EffectBench bench;
    bench.create<HighpassFilter>();
    TestSupport::Q7AudioBuffer stereo =
        TestSupport::Q7AudioBuffer::fromChannels({std::vector<float>(512, 0.5f), std::vector<float>(512, 0.25f)});
    bench.run(stereo);
    const auto left = bench.readValue<float>(kxFourCC("imtl"));
    ASSERT_TRUE(left.has_value());
    // The meter reads dB / 100 + 1: a peak of 0.5 is -6.02 dB and reads 0.940, its half reads
    // 0.880.
    EXPECT_NEAR(*left, 20.0f * std::log10(0.5f) / 100.0f + 1.0f, 1e-5f);
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("imtl")), 20.0f * std::log10(0.25f) / 100.0f + 1.0f, 1e-5f)
        << "about 6 dB lower on the next read";
    // The right peak of 0.25 is still whole after two reads of the left one.
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("imtr")), 20.0f * std::log10(0.25f) / 100.0f + 1.0f, 1e-5f);
    EXPECT_FALSE(bench.readValue<float>(kxFourCC("omtl")).has_value()) << "unknown keys are refused";

    bench.run(stereo);
    bench.runSilence(44100);
    EXPECT_EQ(*bench.readValue<float>(kxFourCC("imtl")), 0.0f) << "resting: the peaks are zeroed";
}
