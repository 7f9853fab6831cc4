/*
 * Holds three limiters to their curves, delays and displays by comparing rendered output with
 * numbers from the formulas. Most tests add a fresh module, set parameters from 0 to 1 and either
 * read the settled output of a constant or run a whole buffer through. Signals kept under the
 * threshold show gain and filter delay alone, while loud ones show the curve. Drawn curves are
 * checked through a waveform provider that compares data versions to learn of a change, and the
 * detectors of the Vellum limiter are also stepped by hand.
 */
#include "EffectTestSupport.h"

#include "modules/effects/dynamics/LimiterEffect.h"
#include "modules/effects/dynamics/NonLinearLimiterEffect.h"
#include "modules/effects/dynamics/VellumLimiterEffect.h"
#include "modules/filters/vellum/LogPeakDetector.h"

#include <limits>

using namespace EffectTests;
using Znt::LimiterEffect;
using Znt::NonLinearLimiterEffect;
using Znt::VellumLimiterEffect;

namespace {

class LimiterEffectsTest : public EffectsFixture
{
protected:
    // Spreads the five choices evenly over 0..1: index 1 is 0.25, which is x2, and index 4 is 1.0,
    // which is x16.
    static float oversampleValue(int index) { return static_cast<float>(index) / 4.0f; }
};

} // namespace

// Limiter ----------------------------------------------------------------------------------------------

TEST_F(LimiterEffectsTest, TheLimiterCurvePassesTheQuietAndBendsTheLoudTowardsFullScale)
{
    struct Case
    {
        const char* why;
        float hardness;
        float in, out;
    };
    // Above the threshold t the curve is t + (1 - t) * u / (1 + u) with u = (x - t) / (1 - t). For
    // x = 2 and t = 0.812475, u is 6.333 and the output 0.974426. The three thresholds fit 0.75 +
    // 0.2499 * Hardness squared: Hardness 0.5 adds 0.2499 * 0.25.
    const Case cases[] = {
        {"below the default threshold 0.812475", 0.5f, 0.5f, 0.5f},
        {"just below the threshold", 0.5f, 0.8f, 0.8f},
        {"full scale meets t + (1 - t) / 2", 0.5f, 1.0f, 0.906238f},
        {"twice full scale", 0.5f, 2.0f, 0.974426f},
        {"far above approaches 1", 0.5f, 10.0f, 0.996249f},
        {"negative inputs mirror", 0.5f, -2.0f, -0.974426f},
        {"Hardness 0: t = 0.75", 0.0f, 1.0f, 0.875f},
        {"Hardness 1: t = 0.9999, nearly a hard clip", 1.0f, 1.0f, 0.99995f},
        {"Hardness 1 above full scale: 1 to float precision", 1.0f, 3.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        auto* module = add<LimiterEffect>("@Limiter");
        ASSERT_NE(module, nullptr);
        module->setParameter(LimiterEffect::Hardness, c.hardness);
        EXPECT_NEAR(steady(*module, c.in), c.out, 2e-6f) << c.why;
    }
    auto* module = add<LimiterEffect>("@Limiter");
    EXPECT_FLOAT_EQ(activeVoice<LimiterEffect::Voice>(*module)->getThreshold(), 0.812475f);
}

TEST_F(LimiterEffectsTest, TheLimiterGainsAndOversampleShowTheirValuesAndStrayValuesStayWithinTheNames)
{
    auto* module = add<LimiterEffect>("@Limiter");
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The gains run from -12 to 12 dB. Oversample has five names, so a value past either end takes
    // the nearest name and NaN takes the first; the values go straight to the display here,
    // without setParameter holding them to 0..1 first.
    const Case cases[] = {
        {LimiterEffect::PreGain, 1.0f, "12.0 dB"}, {LimiterEffect::PreGain, 0.0f, "-12.0 dB"},
        {LimiterEffect::PostGain, 0.5f, "0.0 dB"}, {LimiterEffect::Oversample, 0.0f, "OFF"},
        {LimiterEffect::Oversample, 0.25f, "x2"},  {LimiterEffect::Oversample, 0.5f, "x4"},
        {LimiterEffect::Oversample, 1.0f, "x16"},  {LimiterEffect::Oversample, 7.0f, "x16"},
        {LimiterEffect::Oversample, -3.0f, "OFF"}, {LimiterEffect::Oversample, nan, "OFF"},
        {LimiterEffect::Hardness, 0.5f, "50 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;

    // 0.1 * 4 stays under the default threshold of 0.812475, where the curve changes nothing, so
    // the gain is seen alone.
    module->setParameter(LimiterEffect::PreGain, 1.0f);
    EXPECT_FLOAT_EQ(steady(*module, 0.1f), 0.4f) << "PreGain 1 multiplies by 4";
}

TEST_F(LimiterEffectsTest, TheLimiterAtTwiceTheRateDelaysByFiveSamplesWithASymmetricResponseThatSumsToTheImpulse)
{
    auto* module = add<LimiterEffect>("@Limiter");
    module->setParameter(LimiterEffect::Oversample, oversampleValue(1));
    // 0.3 and the impulse of 0.2 further down both stay under the threshold, so the chain acts as
    // a plain linear filter.
    const std::vector<float> constant(32, 0.3f);
    const Stereo flat = process(*module, constant, constant);
    // Delayed by 5 samples, whole once the 19-tap stage has filled (its nine states: sample 10).
    for (std::size_t i = 10; i < 32; ++i)
        EXPECT_NEAR(flat.left[i], 0.3f, 1e-6f) << i << ": interpolation and half-band taps each sum to 1";

    // The filter states still hold the constant; without the reset its tail would be added to the
    // impulse response.
    module->resetAllVoices();
    std::vector<float> impulse(32, 0.0f);
    impulse[0] = 0.2f;
    const Stereo response = process(*module, impulse, impulse);
    float sum = 0.0f;
    for (float y : response.left)
        sum += y;
    EXPECT_NEAR(sum, 0.2f, 1e-6f);
    // A response of 11 samples, 0 to 10, that mirrors about sample 5 delays all frequencies by the
    // same 5 samples.
    for (std::size_t k = 1; k <= 5; ++k)
        EXPECT_NEAR(response.left[5 - k], response.left[5 + k], 1e-7f) << k;
    EXPECT_EQ(response.left[11], 0.0f) << "the response ends after sample 10";
}

TEST_F(LimiterEffectsTest, EveryLimiterChainDelaysTheLinearRegionByItsOwnAmount)
{
    struct Case
    {
        int index;
        float delay;
        const char* why;
    };
    // Each further level runs at twice the rate of the one before and so adds half as much delay:
    // 0.5, then 0.25, then 0.125 samples.
    const Case cases[] = {
        {1, 5.0f, "x2: the 19-tap stage"},
        {2, 5.5f, "x4: one Decimator5 level around it"},
        {3, 5.75f, "x8: two levels"},
        {4, 5.875f, "x16: three levels"},
    };
    for (const Case& c : cases)
    {
        auto* module = add<LimiterEffect>("@Limiter");
        module->setParameter(LimiterEffect::Oversample, oversampleValue(c.index));
        // A ramp makes fractions of a sample visible: with a slope of 0.01, a delay of d lowers
        // the output by 0.01 * d. At n = 24 with x4 the output is 0.01 * (24 - 5.5) = 0.185.
        std::vector<float> ramp(64);
        for (std::size_t n = 0; n < ramp.size(); ++n)
            ramp[n] = 0.01f * static_cast<float>(n);
        // Under the threshold (0.64 at most) the curve is the identity.
        const Stereo out = process(*module, ramp, ramp);
        // The first 24 samples are left out because the filters are still filling from silence.
        for (std::size_t n = 24; n < ramp.size(); ++n)
            EXPECT_NEAR(out.right[n], 0.01f * (static_cast<float>(n) - c.delay), 3e-6f) << c.why << " at " << n;
    }
}

TEST_F(LimiterEffectsTest, TheLimiterAtDryWetZeroIsExactlyTheInputAtEveryRate)
{
    // The noise reaches well past the threshold, so any trace of the wet signal would show.
    const auto left = uniformNoise(256, 3, 3.0f);
    const auto right = uniformNoise(256, 4, 3.0f);
    for (int index = 0; index < LimiterEffect::NumOversampleChoices; ++index)
    {
        auto* module = add<LimiterEffect>("@Limiter");
        module->setParameter(LimiterEffect::Oversample, oversampleValue(index));
        module->setParameter(LimiterEffect::DryWet, 0.0f);
        // Equality also means no delay: the dry signal must not pass through the oversampling
        // filters, even at x16.
        const Stereo out = process(*module, left, right);
        EXPECT_EQ(out.left, left) << index;
        EXPECT_EQ(out.right, right) << index;
    }
}

TEST_F(LimiterEffectsTest, TheLimiterCurveOnTwoLanesIsTheScalarCurveBitForBit)
{
    for (const float hardness : {0.0f, 0.5f, 1.0f})
    {
        const float t = LimiterEffect::thresholdFor(hardness);
        // The steps cover -5.48 to 5.48, so both signs and both sides of each threshold are met.
        // The lanes get x and -x, which would show a sign or a bend taken from the wrong lane.
        // ASSERT stops at the first mismatch instead of reporting thousands.
        for (int i = -4000; i <= 4000; ++i)
        {
            const float x = static_cast<float>(i) * 0.00137f;
            const LimiterEffect::Lanes y = LimiterEffect::softClip(LimiterEffect::Lanes(x, -x), t);
            ASSERT_EQ(y[0], LimiterEffect::softClip(x, t)) << x;
            ASSERT_EQ(y[1], LimiterEffect::softClip(-x, t)) << -x;
        }
    }
}

TEST_F(LimiterEffectsTest, AStrayOversampleValueLeavesTheSignalAlone)
{
    auto* module = add<LimiterEffect>("@Limiter");
    const std::vector<float> loud(32, 3.0f);
    // Held to 1, the stray value is simply x16, hence index 4 below.
    module->setParameter(LimiterEffect::Oversample, 2.0f);
    process(*module, loud, loud);
    EXPECT_EQ(module->getParameter(LimiterEffect::Oversample), 1.0f) << "the module holds its values within 0..1";
    EXPECT_EQ(activeVoice<LimiterEffect::Voice>(*module)->getOversampleIndex(), 4);

    // A stray value reaches a voice only when it is given one straight, past the module.
    auto* voice = activeVoice<LimiterEffect::Voice>(*module);
    // The voice reads int(value * 4 + 0.5): 2.0 gives 8, which is outside the choices and is kept
    // as -1. The loud input then comes out unlimited, as the block is left as it was.
    voice->setModulation(LimiterEffect::Oversample, 2.0f);
    EXPECT_EQ(process(*module, loud, loud).left, loud) << "an index outside 0..4 writes nothing";
    EXPECT_EQ(voice->getOversampleIndex(), -1);
    // -0.1 * 4 + 0.5 is 0.1, and truncation makes it 0, so a slightly negative value still means
    // oversampling off.
    voice->setModulation(LimiterEffect::Oversample, -0.1f);
    process(*module, loud, loud);
    EXPECT_EQ(voice->getOversampleIndex(), 0) << "int(0.1) is 0";
}

TEST_F(LimiterEffectsTest, TheLimiterDrawsItsCurveFromZeroAndRedrawsWhenHardnessMoves)
{
    auto* module = add<LimiterEffect>("@Limiter");
    EXPECT_EQ(module->getNumWaveforms(), 1);
    EXPECT_EQ(module->getWaveformName(0), module->getProgramName());
    auto provider = module->getWaveformProvider(0, 100, 1);
    ASSERT_EQ(provider->getNumSamples(), 100u);
    EXPECT_EQ(provider->getValueKind(), Tamber::SampleProvider::ZeroToOne) << "displays draw it from 0";
    EXPECT_EQ(provider->getSample(0), 0.0f);
    // Point i lies at x = i * 0.0125. Point 60 is x = 0.75, still under the threshold, so it is
    // drawn unchanged; point 99 is x = 1.2375, which the curve bends to 0.9426.
    EXPECT_NEAR(provider->getSample(60), 0.75f, 1e-5f);
    EXPECT_NEAR(provider->getSample(99), 0.9426f, 1e-4f);
    EXPECT_EQ(provider->getSample(100), 0.0f) << "past the end";
    EXPECT_EQ(module->getWaveformProvider(0, -5, 1)->getNumSamples(), 0u) << "a negative size is no points";

    // The answer is true when the module's version has moved since the provider last looked.
    // Nothing has changed yet, so there is nothing to redraw.
    EXPECT_FALSE(provider->updateDataVersion(module->getDataVersion()));
    module->setParameter(LimiterEffect::Hardness, 0.0f);
    EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion()));
    EXPECT_NEAR(provider->getSample(60), 0.75f, 1e-5f) << "x = 0.75 is exactly the new threshold";
    // At Hardness 0 the same point comes to 0.75 + 0.25 * 1.95 / 2.95, about 0.915.
    EXPECT_LT(provider->getSample(99), 0.9426f) << "a softer curve";
    module->setParameter(LimiterEffect::PreGain, 1.0f);
    EXPECT_FALSE(provider->updateDataVersion(module->getDataVersion())) << "the gains do not shape the curve";
}

// Non-linear limiter -----------------------------------------------------------------------------------

TEST_F(LimiterEffectsTest, TheNonLinearLimiterIsTheCubicClipHeldAtFullScale)
{
    struct Case
    {
        const char* why;
        float preGain;
        float in, out;
    };
    // PreGain 0.5 is a gain of 1. At 1.5 the cubic gives 1.5 - 4/27 * 3.375 = 1 and its slope is
    // 0, so it meets the flat part without a corner. An input of 0.5 gives 0.5 - 0.0185 = 0.4815.
    const Case cases[] = {
        {"x - 4/27 x^3", 0.5f, 0.5f, 0.481481f},
        {"full scale in", 0.5f, 1.0f, 0.851852f},
        {"the knee at 1.5 reaches 1", 0.5f, 1.5f, 1.0f},
        {"held beyond", 0.5f, 3.0f, 1.0f},
        {"odd", 0.5f, -1.0f, -0.851852f},
        {"PreGain 1 multiplies by 4: 0.375 reaches the knee", 1.0f, 0.375f, 1.0f},
    };
    for (const Case& c : cases)
    {
        auto* module = add<NonLinearLimiterEffect>("@NLLimiter");
        ASSERT_NE(module, nullptr);
        module->setParameter(NonLinearLimiterEffect::PreGain, c.preGain);
        EXPECT_NEAR(steady(*module, c.in), c.out, 1e-6f) << c.why;
    }
    auto* module = add<NonLinearLimiterEffect>("@NLLimiter");
    EXPECT_EQ(steady(*module, 3.0f), 1.0f) << "exactly 1 above the knee";
    module->setParameter(NonLinearLimiterEffect::PreGain, 1.0f);
    // 0.4 * 4 = 1.6 lies beyond the knee, so the result is the held 1 itself and needs no
    // tolerance.
    EXPECT_EQ(steady(*module, 0.4f), 1.0f);
    EXPECT_EQ(module->getParameterDisplay(NonLinearLimiterEffect::PreGain, 1.0f), "12.0 dB");

    // PreGain is still 1 here, so the check also shows that the gain does not touch the dry
    // signal.
    module->setParameter(NonLinearLimiterEffect::DryWet, 0.0f);
    const auto in = uniformNoise(64, 9, 4.0f);
    EXPECT_EQ(process(*module, in, in).left, in) << "Dry/Wet 0 is the input exactly";
}

TEST_F(LimiterEffectsTest, TheNonLinearLimiterDrawsItsCurveThroughThePreGain)
{
    auto* module = add<NonLinearLimiterEffect>("@NLLimiter");
    auto provider = module->getWaveformProvider(0, 100, 1);
    EXPECT_EQ(provider->getValueKind(), Tamber::SampleProvider::ZeroToOne);
    EXPECT_EQ(provider->getSample(0), 0.0f);
    EXPECT_LT(provider->getSample(99), 1.0f);
    // Points are 0.015 apart, so point 99 is x = 1.485. The curve is nearly flat there, about
    // 0.00015 below 1.
    EXPECT_GT(provider->getSample(99), 0.9998f) << "just below 1 at x just below 1.5";

    module->setParameter(NonLinearLimiterEffect::PostGain, 0.0f);
    EXPECT_FALSE(provider->updateDataVersion(module->getDataVersion())) << "the post-gain is not drawn";
    module->setParameter(NonLinearLimiterEffect::PreGain, 1.0f);
    EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion()));
    // With a gain of 4 point 25 reaches 25 * 0.015 * 4 = 1.5, the knee. The points from 26 on lie
    // past it and are exactly 1.
    EXPECT_NEAR(provider->getSample(25), 1.0f, 1e-6f) << "x = 0.375 reaches 1";
    for (std::uint64_t i = 26; i < 100; ++i)
        EXPECT_EQ(provider->getSample(i), 1.0f) << i << ": flat beyond";
}

// Vellum limiter ---------------------------------------------------------------------------------------

TEST_F(LimiterEffectsTest, TheVellumLimiterHoldsALoudConstantAtTheThresholdAfterAboutFourHundredFiftySamples)
{
    auto* module = add<VellumLimiterEffect>("@VLLMT");
    const std::vector<float> loud(1024, 2.0f);
    const Stereo out = process(*module, loud, loud);
    // The first sample passes whole because the detector's smoothing lags one step behind its
    // envelope.
    EXPECT_EQ(out.left[0], 2.0f) << "passed while the smoothed envelope is below T";
    EXPECT_LT(out.left[300], 1.5f) << "reduced as the envelope rises one attack step per sample";
    for (std::size_t i = 460; i < out.left.size(); ++i)
    {
        // 0.8414 is -1.5 dB as a gain, 10^(-1.5 / 20). The tolerance leaves room for what is left
        // of the approach to the steady value.
        EXPECT_NEAR(out.left[i], 0.8414f, 0.003f) << i;
        EXPECT_EQ(out.right[i], out.left[i]);
    }
}

TEST_F(LimiterEffectsTest, TheVellumLimiterLeavesCancellingChannelsAndQuietSignalsAlone)
{
    auto* module = add<VellumLimiterEffect>("@VLLMT");
    const auto left = uniformNoise(2048, 5, 4.0f);
    std::vector<float> right(left.size());
    // Opposite channels have a mean of 0 at each sample, so the envelope never rises and noise of
    // this level passes without any gain change.
    for (std::size_t i = 0; i < left.size(); ++i)
        right[i] = -left[i];
    const Stereo opposite = process(*module, left, right);
    EXPECT_EQ(opposite.left, left) << "the detector sees the mean of L and -R: 0";
    EXPECT_EQ(opposite.right, right);

    // A new module starts with its detector at rest. The noise stays one attack step below the
    // threshold, so an envelope that climbs a step too far still ends up under it.
    auto* fresh = add<VellumLimiterEffect>("@VLLMT");
    const float attackStep = activeVoice<VellumLimiterEffect::Voice>(*fresh)->getDetector().getAttackCoefficient();
    const auto quiet = uniformNoise(4096, 6, 0.8413f - attackStep);
    const Stereo out = process(*fresh, quiet, quiet);
    EXPECT_EQ(out.left, quiet) << "the envelope never overshoots the input by more than one step";

    auto* dry = add<VellumLimiterEffect>("@VLLMT");
    dry->setParameter(VellumLimiterEffect::DryWet, 0.0f);
    const std::vector<float> loud(512, 3.0f);
    EXPECT_EQ(process(*dry, loud, loud).left, loud) << "Dry/Wet 0";
}

TEST_F(LimiterEffectsTest, TheVellumLimiterShowsItsTimesAndThreshold)
{
    auto* module = add<VellumLimiterEffect>("@VLLMT");
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // The ranges are straight lines: Release 0.2 is 5 + 0.2 * 95 = 24 ms, Threshold 0.9375 is -24
    // + 0.9375 * 24 = -1.5 dB.
    const Case cases[] = {
        {VellumLimiterEffect::Attack, 0.0f, "1.0 ms"},        {VellumLimiterEffect::Attack, 1.0f, "10.0 ms"},
        {VellumLimiterEffect::Release, 0.0f, "5.0 ms"},       {VellumLimiterEffect::Release, 0.2f, "24 ms"},
        {VellumLimiterEffect::Release, 1.0f, "100 ms"},       {VellumLimiterEffect::Threshold, 0.0f, "-24.0 dB"},
        {VellumLimiterEffect::Threshold, 0.9375f, "-1.5 dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;
}

TEST_F(LimiterEffectsTest, TheVellumLimiterStepsKeepTheirTimesAtEveryRate)
{
    struct Case
    {
        float rate;
        float attack, release; // values of Attack and Release
        float attackStep, releaseStep;
    };
    // A step is 1 - exp(-2.2 / n), where n is the time in samples. An attack of 1 ms at 44100 has
    // n = 44.1 and a step of 0.0486627; a release of 100 ms has n = 4410 and a step of 0.0004987.
    const Case cases[] = {
        {44100.0f, 0.0f, 0.0f, 0.0486627f, 0.0099277f},
        {44100.0f, 1.0f, 1.0f, 0.0049762f, 0.0004987f},
        // At twice the rate the same times take twice as many, smaller steps.
        {96000.0f, 1.0f, 1.0f, 1.0f - std::exp(-2.2f / 960.0f), 1.0f - std::exp(-2.2f / 9600.0f)},
    };
    for (const Case& c : cases)
    {
        runAt(c.rate);
        auto* module = add<VellumLimiterEffect>("@VLLMT");
        module->setParameter(VellumLimiterEffect::Attack, c.attack);
        module->setParameter(VellumLimiterEffect::Release, c.release);
        const std::vector<float> silence(32, 0.0f);
        // The voice works out its coefficients while rendering, so a silent block comes before
        // they are read.
        process(*module, silence, silence);
        const auto& detector = activeVoice<VellumLimiterEffect::Voice>(*module)->getDetector();
        EXPECT_NEAR(detector.getAttackCoefficient(), c.attackStep, 2e-7f) << c.rate;
        EXPECT_NEAR(detector.getReleaseCoefficient(), c.releaseStep, 2e-8f) << c.rate;
    }
}

TEST_F(LimiterEffectsTest, TheVellumDetectorsClimbByStepsAndReadInDecibels)
{
    Vellum::LinPeakDetector<float> linear;
    Vellum::LogPeakDetector<float> log;
    linear.reset(44100.0f);
    log.reset(44100.0f);
    // Times are in seconds here, where the module's display speaks of milliseconds. Both detectors
    // get the same settings and the same two inputs, as the last check compares them call by call.
    linear.setAttackTime(0.001f);
    log.setAttackTime(0.001f);
    EXPECT_EQ(log.process(1.0f), -96.0f) << "silence before the first step";
    EXPECT_EQ(linear.process(1.0f), 0.0f) << "the smoother takes the envelope from before the step";
    const float step = linear.getAttackCoefficient();
    // The envelope has already moved from 0 to step * (1 - 0), although the value returned above
    // was still 0.
    EXPECT_FLOAT_EQ(linear.getEnvelope(), step);
    const float smoothed = linear.process(1.0f);
    // The smoother keeps 0.8 of its old value, here 0, and adds 0.2 of the envelope as it stood
    // before this call, which is one step.
    EXPECT_FLOAT_EQ(smoothed, (1.0f - 0.8f) * step);
    // This is the log detector's second call, so it has to match the linear detector's second
    // value, turned into decibels.
    EXPECT_FLOAT_EQ(log.process(1.0f), 20.0f * std::log10(smoothed));
}
