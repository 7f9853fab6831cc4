/*
 * Checks a three-band equaliser with a kill switch per band, both by the gains and crossovers it
 * computes and by the level of tones sent through it. Parameters set on the effect become target
 * gains, which the audio approaches gradually while sound is playing but takes over at once during
 * flagged silence. Each test, and each case in a table, starts from a new bench so that no gain or
 * filter state carries over.
 */
#include "dsplib/effects/eq/KillEQ.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ToneGain.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::KillEQ;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using TestSupport::toneGainDb;
using namespace TestSupport::Q7Signals;

TEST(KillEQ, AtItsDefaultsTheBandsAddUpCloseToTheInputsLevel)
{
    Q7EffectBench bench;
    bench.create<KillEQ>();
    // Each crossover is allpass-complementary; the low one's allpass meets the high
    // band around the high crossover, a bump of about 1 dB there. The default output
    // sits a hair above 0 dB.
    const double level = 20.0 * std::log10(0.4 * std::exp(4.60517 * 0.5001) * 0.25);
    // The expected level is 20 log10(1.00046), about 0.004 dB. 2000 Hz is checked apart with a
    // wider tolerance because the bump lies there.
    for (const double hz : {30.0, 200.0, 700.0, 6000.0, 15000.0})
        EXPECT_NEAR(toneGainDb(bench, hz), level, 0.05) << hz;
    EXPECT_NEAR(toneGainDb(bench, 2000.0), level, 1.2);
}

TEST(KillEQ, EachSwitchKillsItsOwnBand)
{
    struct Case
    {
        // The switch under test, a tone it must remove and a tone in another band that must keep
        // its level. The 630 Hz used for the mid band is near the geometric middle of 200 and 2000
        // Hz (632), far from both crossovers.
        KillEQ::Parameter band;
        double inside;
        double outside;
    };
    const Case cases[] = {
        {KillEQ::Low, 40.0, 6000.0},
        {KillEQ::Mid, 630.0, 40.0},
        {KillEQ::High, 12000.0, 100.0},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& eq = bench.create<KillEQ>();
        eq.setParameter(c.band, 1.0f);
        EXPECT_EQ(eq.targetGain(c.band), 0.0f);
        EXPECT_LT(toneGainDb(bench, c.inside), -20.0) << c.band;
        EXPECT_NEAR(toneGainDb(bench, c.outside), 0.0, 1.0) << c.band;
    }
}

TEST(KillEQ, ASwitchAtExactlyOneHalfShowsKillButDoesNotMute)
{
    Q7EffectBench bench;
    auto& eq = bench.create<KillEQ>();
    bench.setParameter("Low", 0.5f);
    // Only the start of the text is compared, so whatever follows the word does not matter.
    EXPECT_EQ(bench.displayText("Low").rfind("Kill", 0), 0u) << bench.displayText("Low");
    EXPECT_GT(eq.targetGain(KillEQ::Low), 0.9f);
    EXPECT_NEAR(toneGainDb(bench, 40.0), 0.0, 0.5);

    // The mute needs a value strictly above one half, and then the target is exactly 0, not merely
    // small.
    bench.setParameter("Low", 0.5001f);
    EXPECT_EQ(eq.targetGain(KillEQ::Low), 0.0f);
}

TEST(KillEQ, FreqOffsetMovesBothCrossoversBy256TimesEitherWayWithinTheirLimits)
{
    struct Case
    {
        // The first three fields are knob positions from 0 to 1; the next two are the expected
        // crossovers as fractions of half the sample rate. For example, 50 Hz x 256 = 12800 Hz
        // gives 0.58, while 200 Hz x 256 gives 2.32 and is held at 0.9.
        float offset;
        float lowFreq;
        float highFreq;
        float low;
        float high;
        const char* why;
    };
    const float rate = 44100.0f;
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 2.0f * 200.0f / rate, 2.0f * 2000.0f / rate, "no offset: the knobs' own values"},
        {1.0f, 0.0f, 0.0f, 2.0f * 50.0f * 256.0f / rate, 0.9f, "+100 %: 256 times, the high one capped at 0.9"},
        {1.0f, 0.5f, 0.5f, 0.9f, 0.9f, "+100 %: both capped"},
        {0.0f, 0.5f, 0.5f, 2.0f * 200.0f / 256.0f / rate, 2.0f * 2000.0f / 256.0f / rate, "-100 %: divided by 256"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& eq = bench.create<KillEQ>();
        eq.setParameter(KillEQ::LowFreq, c.lowFreq);
        eq.setParameter(KillEQ::HighFreq, c.highFreq);
        eq.setParameter(KillEQ::FreqOffset, c.offset);
        // The tolerance is relative because the expected values run from about 3.5e-5 to 0.9.
        EXPECT_NEAR(eq.lowCrossover(), c.low, c.low * 1e-4f) << c.why;
        EXPECT_NEAR(eq.highCrossover(), c.high, c.high * 1e-4f) << c.why;
        // Noise through the filters shows that they stay finite even with the crossovers at these
        // extremes.
        EXPECT_TRUE(allFinite(bench.run(noise(8192, 0.5f, 40)).output.channel(0))) << c.why;
    }
}

TEST(KillEQ, OutputScalesEveryBandFromAFactorOf04To40)
{
    Q7EffectBench bench;
    auto& eq = bench.create<KillEQ>();
    EXPECT_NEAR(eq.outputFactor(), 4.002f, 0.001f) << "the default 0.5001";
    eq.setParameter(KillEQ::Output, 0.0f);
    // The factor follows 0.4 x 100^x: 0.4 at 0, about 4.002 at 0.5001 and 40 at 1. An open band
    // multiplies it by 0.25.
    EXPECT_NEAR(eq.outputFactor(), 0.4f, 1e-6f);
    for (const auto band : {KillEQ::Low, KillEQ::Mid, KillEQ::High})
        EXPECT_NEAR(eq.targetGain(band), 0.4f * 0.25f, 1e-6f) << "-20 dB on every band";
    eq.setParameter(KillEQ::Output, 1.0f);
    EXPECT_NEAR(eq.outputFactor(), 40.0f, 1e-3f);
}

TEST(KillEQ, AKillGlidesDownAndBackUpWithoutAStep)
{
    Q7EffectBench bench;
    auto& eq = bench.create<KillEQ>();
    const auto input = sine(44100, 60.0, 44100.0, 0.5f);
    bench.run(input);
    eq.setParameter(KillEQ::Low, 1.0f);
    // The 44100 samples hold 60 whole cycles, so starting again at sample 0 continues the sine
    // without a jump of its own.
    const auto falling = bench.run(slice(input, 0, 11025)).output.channel(0);
    // The first block still has most of the level; it is gone well within a quarter second.
    EXPECT_GT(peak(slice(falling, 0, 512)), 0.3f);
    EXPECT_LT(peak(slice(falling, 8820, 2205)), 0.01f);
    float largestStep = 0.0f;
    for (std::size_t i = 1; i < falling.size(); ++i)
        largestStep = std::max(largestStep, std::abs(falling[i] - falling[i - 1]));
    // The limit leaves room for the fade on top of the sine's own slope, while a mute applied at
    // once near a crest would step by almost 0.5.
    EXPECT_LT(largestStep, 0.02f) << "a 60 Hz sine at 0.5 moves at most 0.0043 per sample";
}

TEST(KillEQ, ChangesMadeInSilenceAreTakenAtOnce)
{
    Q7EffectBench bench;
    auto& eq = bench.create<KillEQ>();
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    bench.run(silence(44100), flagged);
    eq.setParameter(KillEQ::Low, 1.0f);
    eq.setParameter(KillEQ::Mid, 1.0f);
    eq.setParameter(KillEQ::High, 1.0f);
    // This flagged block comes after the switches and before the noise, giving the effect a silent
    // stretch in which to take the new gains.
    const auto quiet = bench.run(silence(512), flagged);
    EXPECT_TRUE(quiet.reportedSilent(0));
    // The peak covers the output from its first sample, so a gain still gliding down would show
    // here.
    const auto output = bench.run(noise(2048, 0.5f, 41)).output.channel(0);
    EXPECT_LT(peak(output), 1e-6f) << "every band already muted";
}
