/*
 * Checks a HarmonicEQ whose filter, comb or ring modulator follows the pitch it tracks in the
 * input. The tracker is observed through targetPeriod, the latest detection, and smoothedPeriod,
 * which glides towards it; both are in frames at the full sample rate. The effect itself is judged
 * from the rendered output. Until a pitch is found both periods stand at 1800 Hz, which several
 * tests use as a known starting point.
 */
#include "dsplib/effects/eq/HarmonicEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ToneGain.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::HarmonicEQ;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using TestSupport::signChanges;
using namespace TestSupport::Q7Signals;

namespace {

// Harmonic is 0.5 x 8^x: these positions give 1, 2 and 4 times the fundamental.
constexpr float firstHarmonic = 1.0f / 3.0f;
// 0.5 x 8^(2/3) is 0.5 x 4 = 2, so this is twice the tracked pitch, or half its period.
constexpr float secondHarmonic = 2.0f / 3.0f;

/** The menu position of a mode. */
float modeAt(HarmonicEQ::ModeItem mode)
{
    // Spreads the item numbers 0 to 5 evenly over the parameter range 0 to 1.
    return static_cast<float>(mode) / 5.0f;
}

} // namespace

TEST(HarmonicEQ, TheTrackerIsSizedByTheRate)
{
    struct Case
    {
        float rate;
        int decimation;
        int maxLag;
        int history;
    };
    // Decimation brings the rate down to roughly 7.4 kHz (44100 / 6 = 7350), and 8 kHz is left as
    // it is. The longest lag then stands for about 95 Hz at each rate: 7350 / 77 and 8000 / 84.
    // The history is a tenth of a second.
    const Case cases[] = {{44100.0f, 6, 77, 4410}, {96000.0f, 13, 77, 9600}, {8000.0f, 1, 84, 800}};
    for (const auto& c : cases)
    {
        Q7BenchSettings settings;
        settings.sampleRate = c.rate;
        Q7EffectBench bench(settings);
        auto& eq = bench.create<HarmonicEQ>();
        EXPECT_EQ(eq.decimation(), c.decimation) << c.rate;
        EXPECT_EQ(eq.maxLag(), c.maxLag) << c.rate;
        EXPECT_EQ(eq.historyFrames(), c.history) << c.rate;
        EXPECT_FLOAT_EQ(eq.targetPeriod(), c.rate / 1800.0f) << "1800 Hz until a pitch is found";
    }
}

TEST(HarmonicEQ, UnpitchedOrSilentInputKeepsTheTargetsAt1800Hz)
{
    struct Case
    {
        std::vector<float> input;
        const char* why;
    };
    std::vector<float> offset(44100, 0.3f);
    const Case cases[] = {
        {silence(44100), "silence: no energy to correlate"},
        {offset, "a constant: the correlation never turns negative"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& eq = bench.create<HarmonicEQ>();
        bench.run(c.input);
        EXPECT_FLOAT_EQ(eq.targetPeriod(), 44100.0f / 1800.0f) << c.why;
        // With no detection there is nothing to glide to, so the smoothed period has not moved
        // either.
        EXPECT_FLOAT_EQ(eq.smoothedPeriod(), 44100.0f / 1800.0f) << c.why;
    }
}

TEST(HarmonicEQ, NeutralSettingsPassTheSignalBitForBitWhileTracking)
{
    struct Case
    {
        HarmonicEQ::ModeItem mode;
        float gain;
        const char* why;
    };
    const Case cases[] = {
        {HarmonicEQ::EQ, 0.8f, "EQ passes the signal"},
        {HarmonicEQ::Lowpass, 0.8f, "so does Lowpass"},
        {HarmonicEQ::Bandpass, 0.8f, "so does Bandpass"},
        {HarmonicEQ::Highpass, 0.8f, "so does Highpass"},
        {HarmonicEQ::Comb, 0.5f, "a comb at 0.5 adds nothing"},
        {HarmonicEQ::RingMod, 0.0f, "a ring modulator at 0 has no depth"},
    };
    const auto input = sine(22050, 220.0, 44100.0, 0.5f);
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& eq = bench.create<HarmonicEQ>();
        eq.setParameter(HarmonicEQ::Mode, modeAt(c.mode));
        eq.setParameter(HarmonicEQ::Gain, c.gain);
        const auto result = bench.run(input);
        // Exact equality on whole channels: even a rounding difference from a neutral stage would
        // fail.
        EXPECT_EQ(result.output.channel(0), input) << c.why;
        EXPECT_EQ(result.output.channel(1), input) << c.why;
        // 220 Hz is a period of about 200.5 frames. The tolerance of 2 is finer than one decimated
        // lag, which is 6 frames at this rate.
        EXPECT_NEAR(eq.targetPeriod(), 44100.0f / 220.0f, 2.0f) << c.why << ": the tracker runs all the same";
    }
}

TEST(HarmonicEQ, TheCombPutsItsTeethOnTheTrackedHarmonics)
{
    // A 200 Hz tone: a delay of one period adds in phase, half a period cancels.
    struct Case
    {
        float harmonic;
        float gainDb;
        const char* why;
    };
    const Case cases[] = {
        {firstHarmonic, 6.0f, "a tooth on the fundamental doubles it"},
        {secondHarmonic, -20.0f, "teeth on every second harmonic cancel the fundamental"},
    };
    const auto input = sine(44100, 200.0, 44100.0, 0.5f);
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& eq = bench.create<HarmonicEQ>();
        eq.setParameter(HarmonicEQ::Mode, modeAt(HarmonicEQ::Comb));
        // No smoothing, so the comb is on the detected period well before the measured part
        // begins.
        eq.setParameter(HarmonicEQ::Smoothing, 0.0f);
        eq.setParameter(HarmonicEQ::Gain, 1.0f);
        eq.setParameter(HarmonicEQ::Harmonic, c.harmonic);
        const auto output = bench.run(input).output.channel(0);
        // 44100 / 200 = 220.5 frames. The first case delays by all of it and the sum doubles,
        // +6.02 dB; the second delays by 110.25 frames, where the tone is in opposite phase.
        EXPECT_NEAR(eq.targetPeriod(), 220.5f, 1.5f) << c.why;
        // Only the second half is compared, which leaves out the time before the pitch was found.
        const double gain = decibels(rms(slice(output, 22050, 22050)), rms(slice(input, 22050, 22050)));
        // The sign selects the kind of check: a boost has a definite value, while a cancellation
        // has only an upper limit, as its depth depends on how exactly the delay fits.
        if (c.gainDb > 0.0f)
            EXPECT_NEAR(gain, c.gainDb, 0.2) << c.why;
        else
            EXPECT_LT(gain, c.gainDb) << c.why;
    }
}

TEST(HarmonicEQ, TheRingModulatorRunsAtTheHarmonicOfTheTrackedPitch)
{
    Q7EffectBench bench;
    auto& eq = bench.create<HarmonicEQ>();
    eq.setParameter(HarmonicEQ::Mode, modeAt(HarmonicEQ::RingMod));
    eq.setParameter(HarmonicEQ::Gain, 1.0f);
    eq.setParameter(HarmonicEQ::Harmonic, secondHarmonic);
    // A constant carries no pitch: the carrier stays at twice the 1800 Hz start.
    const auto output = bench.run(std::vector<float>(44100, 0.5f)).output.channel(0);
    // 3600 Hz for one second crosses zero twice per cycle, about 7200 times. On a constant input
    // every sign change comes from the carrier.
    EXPECT_NEAR(signChanges(output), 2 * 3600, 4);
    EXPECT_LE(peak(output), 0.5f);
}

TEST(HarmonicEQ, AfterSilenceTheFirstPitchIsTakenAtOnceAndLaterOnesGlide)
{
    Q7EffectBench bench;
    auto& eq = bench.create<HarmonicEQ>();
    eq.setParameter(HarmonicEQ::Smoothing, 1.0f); // about a minute
    // A fifth of a second is long enough for a detection but tiny beside the smoothing time, so a
    // smoothed period near 220.5 can only come from a jump.
    bench.run(sine(8820, 200.0, 44100.0));
    // The first detection comes from the tone's onset: within a few per cent.
    EXPECT_NEAR(eq.smoothedPeriod(), 220.5f, 6.0f) << "the first detection jumps";

    bench.run(sine(8820, 400.0, 44100.0));
    EXPECT_NEAR(eq.targetPeriod(), 110.25f, 1.0f);
    // The target has already reached 110.25 while the smoothed period has barely left 220.5.
    EXPECT_GT(eq.smoothedPeriod(), 215.0f) << "a later one glides";

    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto rest = bench.run(silence(44100), flagged);
    // The check that follows relies on the effect having come to rest, so the test stops here if
    // the last block was not reported silent.
    ASSERT_TRUE(rest.reportedSilent(rest.blockFlags.size() - 1));
    bench.run(sine(8820, 300.0, 44100.0));
    // 300 Hz is 147 frames; a glide would still be close to 220.
    EXPECT_NEAR(eq.smoothedPeriod(), 147.0f, 4.0f) << "after silence the next one jumps again";
}
