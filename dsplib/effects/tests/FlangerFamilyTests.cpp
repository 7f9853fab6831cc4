// The flangers and the Juno chorus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/modulation/Flanger.h"
#include "dsplib/effects/modulation/JunoChorus.h"
#include "dsplib/effects/modulation/VintageFlanger.h"

using namespace Fenn::Q7M;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

// The two runs differ only in the sign of the wet part, so adding them cancels it and leaves twice
// the dry part. This holds only if Invert acts on the output and not inside the feedback loop,
// where it would change the wet signal itself.
TEST(Flanger, InvertSubtractsTheWetSignal)
{
    const auto input = noise(22050, 0.5f, 1);
    std::vector<float> outputs[2];
    for (const bool invert : {false, true})
    {
        Q7EffectBench bench;
        bench.create<Flanger>();
        bench.setParameter("Invert", invert ? 1.0f : 0.0f);
        bench.prepare();
        outputs[invert] = bench.run(input).output.channel(0);
    }
    // Mix 50 %: dry 0.75, wet ±0.75.
    float largest = 0.0f;
    for (std::size_t i = 0; i < input.size(); ++i)
        largest = std::max(largest, std::abs(outputs[0][i] + outputs[1][i] - 1.5f * input[i]));
    EXPECT_LT(largest, 1e-5f);
    // Guards the sum check above, which would also pass if there were no wet signal at all.
    EXPECT_GT(maxAbsDifference(outputs[0], outputs[1]), 0.1f);
}

TEST(Flanger, TheLowCutDropsToFiveHertzBelowOnePercent)
{
    // The cutoff jumps at 1 %: just below it is 5 Hz, while at 0.01 the curve gives 20 x 50^0.01,
    // about 20.8 Hz.
    const struct
    {
        float setting;
        float hertz;
        const char* why;
    } cases[] = {
        {0.0f, 5.0f, "the bottom leaves the loop practically uncut"},
        {0.009f, 5.0f, "still below 1 %"},
        {0.01f, 20.0f * std::pow(50.0f, 0.01f), "from 1 % the 20..1000 Hz curve"},
        {1.0f, 1000.0f, "the top"},
    };
    Q7EffectBench bench;
    auto& flanger = bench.create<Flanger>();
    for (const auto& c : cases)
    {
        bench.setParameter("LowCut", c.setting);
        // The expected value goes through the effect's own coefficient function, so this checks
        // the mapping from setting to hertz, not the filter formula. The argument is the frequency
        // as a fraction of the sample rate.
        EXPECT_FLOAT_EQ(flanger.lowCutCoefficient(), Q7Effect::onePoleCoefficient(c.hertz / 44100.0f)) << c.why;
    }
}

TEST(Flanger, TriggerRestartsTheSweepAtAHalfMixAndReleasingReturnsOverTwoBeats)
{
    Q7EffectBench bench;
    auto& flanger = bench.create<Flanger>();
    bench.setParameter("Mix", 0.0f);
    bench.run(noise(10000, 0.5f, 1));
    // The phase must have left zero first, or the restart checked below could not be told from a
    // sweep that never moved.
    ASSERT_NE(flanger.lfoPhase(), 0.0f);
    ASSERT_FLOAT_EQ(flanger.targetDry(), 1.0f);

    bench.setParameter("Trigger", 1.0f);
    Q7RunOptions one;
    // One frame is enough to take in the trigger and move the phase by a single step, which shows
    // that it restarted from zero. A step of 2 / 44100 at 1 Hz means the phase spans 2 per cycle.
    one.blockSize = 1;
    bench.run(noise(1, 0.5f, 2), one);
    // Rate 1 Hz: one sample moves the phase 2 / 44100.
    EXPECT_NEAR(flanger.lfoPhase(), 2.0f / 44100.0f, 1e-7f) << "the sweep starts again";
    EXPECT_FLOAT_EQ(flanger.targetDry(), 0.75f);
    EXPECT_FLOAT_EQ(flanger.targetWet(), 0.75f);

    bench.setParameter("Trigger", 0.0f);
    // At 120 BPM a beat is 22050 samples. After 11025 the mix must lie between the trigger's 0.75
    // and the set 1.0; this run and the next make 44100, the full two beats, plus 512 samples of
    // margin.
    bench.run(noise(11025, 0.5f, 3)); // half a beat at 120 BPM
    EXPECT_GT(flanger.targetDry(), 0.75f);
    EXPECT_LT(flanger.targetDry(), 1.0f);
    bench.run(noise(33075 + 512, 0.5f, 4)); // two beats in all
    EXPECT_FLOAT_EQ(flanger.targetDry(), 1.0f);
    EXPECT_FLOAT_EQ(flanger.targetWet(), 0.0f);
}

TEST(Flanger, APatchLimitsTheFeedbackToThree)
{
    Q7EffectBench bench;
    auto& flanger = bench.create<Flanger>();
    // Both ends of the setting give a magnitude of 4.05, so the limit has to work for either sign.
    // The second pass reaches 4.05 again after the first message, so the limit acts on the
    // feedback of the moment and does not bind later settings.
    for (const float setting : {1.0f, 0.0f})
    {
        bench.setParameter("Feedback", setting);
        EXPECT_FLOAT_EQ(std::abs(flanger.targetFeedback()), 4.05f);
        EXPECT_TRUE(bench.writeData(kxFourCC("Q7zz"), nullptr, 0));
        EXPECT_FLOAT_EQ(std::abs(flanger.targetFeedback()), 3.0f);
    }
    EXPECT_FALSE(bench.writeData(kxFourCC("nope"), nullptr, 0));
}

TEST(Flanger, WithSyncTheRateIsADivisionOfTheBeat)
{
    Q7EffectBench bench;
    auto& flanger = bench.create<Flanger>();
    const auto rate = bench.parameterIndex("Rate");
    EXPECT_TRUE(flanger.hasDynamicDescriptor(rate));
    // The type is fetched again after Sync changes, since the same parameter turns from a number
    // into a list of note values.
    EXPECT_EQ(flanger.getParameterInfo(rate)->type->getTypeCode(), kxCodeFloat);
    bench.setParameter("Sync", 1.0f);
    EXPECT_EQ(flanger.getParameterInfo(rate)->type->getTypeCode(), kxCodeString);
    // Finding the text at position 0 with rfind means that it starts with "2T"; whatever follows
    // is left open.
    EXPECT_EQ(bench.displayText("Rate").rfind("2T", 0), 0u) << bench.displayText("Rate");
}

// Values are held when they are set, so getParameter returns the held value and not the given one.
// NaN needs its own case because every ordered comparison with it is false, which lets it slip
// through a simple range check.
TEST(Flanger, NormalisedValuesBeyondTheirRangeAreHeldToIt)
{
    const struct
    {
        float given;
        float held;
        const char* why;
    } cases[] = {
        {7.5f, 1.0f, "far above: a sweep past the end of the line"},
        {-2.0f, 0.0f, "below: a tap before the newest frame"},
        {std::nanf(""), 0.0f, "not a number"},
    };
    const auto input = noise(4096, 0.5f, 3);
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        bench.create<Flanger>();
        bench.setParameter("Mix", 1.0f);
        // The stream is started before the bad values arrive, so they meet an effect that is
        // already prepared.
        bench.prepare();
        for (const char* name : {"Depth", "PreDelay", "Feedback", "Rate"})
        {
            bench.setParameter(name, c.given);
            EXPECT_EQ(bench.getParameter(name), c.held) << name << ": " << c.why;
        }
        const auto out = bench.run(input).output.channel(0);
        // ASSERT ends the test at the first bad sample instead of reporting thousands of them.
        for (const float v : out)
            ASSERT_TRUE(std::isfinite(v)) << c.why;
    }
}

// The points fit the curve x(27 + x²) / (27 + 9x²): at 3 that is 108 / 108 = 1. It is no hard
// limit, for far out it rises again with slope 1/9, so 900 comes out near 100.
TEST(JunoChorus, TheSaturatorGivesOneForThreeAndAboutANinthFarBeyond)
{
    EXPECT_FLOAT_EQ(JunoChorusCore::saturate(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(JunoChorusCore::saturate(-3.0f), -1.0f);
    EXPECT_NEAR(JunoChorusCore::saturate(0.01f), 0.01f, 1e-6f) << "linear when quiet";
    EXPECT_NEAR(JunoChorusCore::saturate(900.0f) / 900.0f, 1.0f / 9.0f, 1e-3f);
}

TEST(JunoChorus, WithBothSwitchesOffTheBuffersAreLeftAsTheCallerPlacedThem)
{
    Q7EffectBench bench;
    bench.create<JunoChorus>();
    // The fade of the mix (10 ms) after the reset, then nothing is touched.
    bench.run(noise(4410, 0.5f, 1));
    const auto input = noise(8192, 0.5f, 2);
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    // In place, output and input share their memory, so an effect that writes nothing passes. With
    // separate outputs, as in the last check, it has to copy the input across.
    const auto result = bench.run(input, inPlace);
    EXPECT_EQ(result.output.channel(0), input);
    EXPECT_EQ(result.output.channel(1), input);
    EXPECT_EQ(bench.run(input).output.channel(1), input) << "separate outputs get the input";
}

TEST(JunoChorus, ChorusOneFullyWetIsTheChorusedSignalAtOnePointSevenFiveTimesItsLevel)
{
    Q7EffectBench bench;
    bench.create<JunoChorus>();
    bench.setParameter("Mode1Param", 1.0f);
    bench.setParameter("DryWetMixParam", 1.0f);
    bench.prepare();
    // Quiet enough for the saturator to stay linear; 200 Hz is untouched by the 20 kHz filters.
    const auto input = sine(44100, 200.0, 44100.0, 0.05f);
    const auto result = bench.run(input);
    // The two windows differ in length but hold whole cycles of 200 Hz (100 and 200), so their RMS
    // values can be compared directly.
    const float level = rms(slice(result.output.channel(0), 22050, 22050)) / rms(input);
    EXPECT_NEAR(level, 1.75f, 0.03f);
    EXPECT_GT(maxAbsDifference(result.output.channel(0), result.output.channel(1)), 1e-3f) << "the taps move apart";
}

TEST(JunoChorus, HissSoundsOnlyWhileAModeIsOn)
{
    // The noise switch is on in both passes, so the mode alone decides whether hiss is heard.
    for (const bool on : {false, true})
    {
        Q7EffectBench bench;
        bench.create<JunoChorus>();
        bench.setParameter("NoiseOnOffParam", 1.0f);
        bench.setParameter("Mode1Param", on ? 1.0f : 0.0f);
        bench.prepare();
        bench.run(noise(4410, 0.5f, 1));
        const auto result = bench.runSilence(44100);
        // The first half second is skipped, so what is left of the noise burst does not count as
        // hiss.
        const float level = peak(slice(result.output.channel(0), 22050, 22050));
        if (on)
        {
            EXPECT_GT(level, 1e-5f) << "chorused hiss goes on after the input";
            EXPECT_LT(level, 0.01f);
            EXPECT_FALSE(result.reportedSilent(result.blockFlags.size() - 1)) << "hiss keeps the effect awake";
        }
        else
        {
            // With the mode off the output must be exactly zero, not just quiet.
            EXPECT_EQ(level, 0.0f);
        }
    }
}

TEST(VintageFlanger, APatchLimitsTheExtendedFeedbackToPointEightFive)
{
    Q7EffectBench bench;
    auto& flanger = bench.create<VintageFlanger>();
    bench.setParameter("Feedback", 1.0f);
    EXPECT_NEAR(flanger.feedbackFactor(), 1.135f, 1e-6f) << "the extended loop passes 1";
    // A loop factor above 1 would make the line grow, so less input is fed to it.
    EXPECT_FLOAT_EQ(flanger.targetInputGain(), 0.5f) << "and the line's input falls to half";
    EXPECT_TRUE(bench.writeData(kxFourCC("Q7zz"), nullptr, 0));
    EXPECT_FLOAT_EQ(flanger.feedbackFactor(), 0.85f);

    auto& plain = bench.create<VintageFlanger>(false);
    // The setting belongs to the effect and not to the bench, so the newly created one needs it
    // again.
    bench.setParameter("Feedback", 1.0f);
    EXPECT_FLOAT_EQ(plain.feedbackFactor(), 1.0f) << "without the extended flag";
}

TEST(VintageFlanger, WithoutMixTheInputPassesAndBelowTwentyTwoKilohertzItStaysStable)
{
    for (const float rate : {8000.0f, 16000.0f, 44100.0f})
    {
        Q7BenchSettings settings;
        settings.sampleRate = rate;
        Q7EffectBench bench(settings);
        bench.create<VintageFlanger>();
        bench.setParameter("Feedback", 1.0f);
        // Two seconds run at the feedback setting that takes the loop past 1, and the peak is
        // taken over the second one, when a runaway loop would have had time to build up.
        const auto wet = bench.run(noise(static_cast<std::int64_t>(rate) * 2, 0.5f, 1));
        EXPECT_LT(peak(slice(wet.output.channel(0), static_cast<std::int64_t>(rate), static_cast<std::int64_t>(rate))),
                  4.0f)
            << rate;
        bench.setParameter("Mix", 0.0f);
        bench.prepare();
        const auto input = noise(4096, 0.5f, 2);
        // Feedback is still at its maximum here, so with Mix at 0 nothing of the loop may leak
        // into the output.
        EXPECT_EQ(bench.run(input).output.channel(0), input) << rate;
    }
}
