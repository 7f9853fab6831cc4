/*
 * Checks the smoothed biquad and one-pole filters through both their coefficients and their
 * output. A design call with true as its first argument takes effect at once; with false it sets
 * only the target coefficients, and the current ones follow by a glide in the smoothed forms or by
 * a swap in the faded form. Most tests therefore make one design with true, a second with false,
 * and then watch how the current coefficients reach the target. The gain table instead measures
 * finished designs, once from the coefficients and once with a sine.
 */
#include "dspblocks/filters/SmoothedBiquad.h"
#include "dspblocks/filters/SmoothedOnePole.h"

#include "dspblocks/filters/OnePoleCoefficient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Fenn::Q7M::SmoothedBiquad;
using Fenn::Q7M::SmoothedOnePole;

namespace {

constexpr float rate48k = 48000.0f;

// Peak magnitude of a sine run through the filter, after it settled.
float sineGain(SmoothedBiquad& filter, float hz)
{
    // Clears the signal state but must keep the design, which the caller has already set. One
    // second is run and only its second half counts, so the start-up transient cannot raise the
    // peak.
    filter.reset();
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / rate48k);
        const float y = filter.processUnsmoothed(x);
        if (i > 24000)
            peak = std::max(peak, std::abs(y));
    }
    return peak;
}

} // namespace

TEST(SmoothedBiquad, CookbookDesignsHaveTheirTextbookGains)
{
    struct Case
    {
        // A lambda without captures converts to this plain function pointer, so a row can carry
        // its whole design call.
        void (*design)(SmoothedBiquad&);
        float hz;
        float expected;
        const char* why;
    };
    // Peak and shelves take A, not the final gain: A = 2 gives 4 at the peak's centre and on the
    // shelf's plateau, and 2 at the shelf's corner.
    const Case cases[] = {
        {[](SmoothedBiquad& f) { f.setBandpass(true, 1000.0f, 8.0f, 1.0f, rate48k); }, 1000.0f, 1.0f,
         "a band-pass is 0 dB at its centre whatever Q"},
        {[](SmoothedBiquad& f) { f.setBandpass(true, 1000.0f, 0.3f, 0.5f, rate48k); }, 1000.0f, 0.5f,
         "the output gain scales the band-pass"},
        {[](SmoothedBiquad& f) { f.setPeak(true, 2000.0f, 2.0f, 1.0f, 1.0f, rate48k); }, 2000.0f, 4.0f,
         "a peak reaches A squared at its centre"},
        {[](SmoothedBiquad& f) { f.setLowpass(true, 1000.0f, 0.7071f, 1.0f, rate48k); }, 1000.0f, 0.7071f,
         "a Butterworth low-pass is -3 dB at its cutoff"},
        {[](SmoothedBiquad& f) { f.setHighpass(true, 1000.0f, 0.7071f, 1.0f, rate48k); }, 1000.0f, 0.7071f,
         "a Butterworth high-pass is -3 dB at its cutoff"},
        {[](SmoothedBiquad& f) { f.setLowShelf(true, 1000.0f, 2.0f, 0.7071f, 1.0f, rate48k); }, 1000.0f, 2.0f,
         "a shelf is A at its corner"},
        {[](SmoothedBiquad& f) { f.setHighShelf(true, 1000.0f, 2.0f, 0.7071f, 1.0f, rate48k); }, 20000.0f, 4.0f,
         "a high shelf's plateau is A squared"},
        {[](SmoothedBiquad& f) { f.setFirstOrderLowpass(true, 1000.0f, rate48k); }, 1000.0f, 0.7071f,
         "a first-order low-pass is -3 dB at its cutoff"},
    };
    for (const auto& c : cases)
    {
        SmoothedBiquad filter;
        c.design(filter);
        // magnitudeAt takes cycles per sample, here for example 1000 / 48000. The measured gain
        // below has twice the margin, as the samples of a sine need not hit its crest.
        EXPECT_NEAR(filter.magnitudeAt(c.hz / rate48k), c.expected, 0.01f * c.expected) << c.why;
        EXPECT_NEAR(sineGain(filter, c.hz), c.expected, 0.02f * c.expected) << c.why;
    }
}

TEST(SmoothedBiquad, FirstOrderDesignsLeaveTheSecondOrderTermsAtZero)
{
    SmoothedBiquad a, b;
    // The second-order design comes first so that b2 and a2 hold values which the first-order
    // design has to overwrite.
    a.setLowpass(true, 500.0f, 2.0f, 1.0f, rate48k);
    a.setFirstOrderHighpass(true, 500.0f, rate48k);
    EXPECT_EQ(a.targetCoefficients().b2, 0.0f);
    EXPECT_EQ(a.targetCoefficients().a2, 0.0f);
    b.setFirstOrderHighpass(true, 500.0f, rate48k);
    // With b2 and a2 at 0 the full form and the first-order form compute the same recursion, so
    // their outputs agree up to rounding. A leftover from the low-pass would separate them.
    for (int i = 0; i < 64; ++i)
    {
        const float x = (i % 7) * 0.1f - 0.3f;
        EXPECT_FLOAT_EQ(a.processSmoothed(x), b.processFirstOrder(x));
    }
}

TEST(SmoothedBiquad, ADesignWithoutResetIsGlidedInOnlyByTheSmoothedForms)
{
    SmoothedBiquad filter;
    filter.setLowpass(true, 200.0f, 0.7071f, 1.0f, rate48k);
    filter.setLowpass(false, 8000.0f, 0.7071f, 1.0f, rate48k);
    EXPECT_NE(filter.currentCoefficients().b0, filter.targetCoefficients().b0);

    // The glide is a 10 Hz one-pole: after 1/(2 pi 10) s about 63 % of the way.
    const float start = filter.currentCoefficients().b0;
    // 48000 / (2 pi 10) is about 763.9, cut to 763 steps. A one-pole covers 1 - 1/e = 0.632 of its
    // way in that time, whatever the start and the target are.
    const int tau = static_cast<int>(rate48k / (2.0f * std::numbers::pi_v<float> * 10.0f));
    for (int i = 0; i < tau; ++i)
        filter.stepSmoothing();
    const float progress = (filter.currentCoefficients().b0 - start) / (filter.targetCoefficients().b0 - start);
    EXPECT_NEAR(progress, 0.632f, 0.01f);

    // After 20 more time constants the remainder is negligible. The margin allows for steps that
    // become too small to move a float.
    for (int i = 0; i < 20 * tau; ++i)
        filter.stepSmoothing();
    EXPECT_NEAR(filter.currentCoefficients().b0, filter.targetCoefficients().b0, 1e-4f);
}

TEST(SmoothedBiquad, AResetAtRateZeroRemovesTheGlide)
{
    SmoothedBiquad filter;
    filter.setHighpass(true, 100.0f, 0.7071f, 1.0f, rate48k);
    // With a glide coefficient of 1 a smoothing step covers the whole distance, so the smoothed
    // form has no lag.
    filter.setSampleRateAndReset(0.0f);
    EXPECT_EQ(filter.glideCoefficient(), 1.0f);
    filter.setHighpass(false, 5000.0f, 0.7071f, 1.0f, rate48k);
    filter.setSampleRateAndReset(0.0f);
    SmoothedBiquad reference;
    reference.setHighpass(true, 5000.0f, 0.7071f, 1.0f, rate48k);
    // The input is an impulse, negated on the right, so the loop compares the first 32 samples of
    // the impulse response in both channels. Exact equality from the first sample on means that
    // nothing of the 100 Hz design is heard.
    for (int i = 0; i < 32; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        float l, r, lr, rr;
        filter.processStereoSmoothed(x, -x, l, r);
        reference.processStereo(x, -x, lr, rr);
        EXPECT_EQ(l, lr);
        EXPECT_EQ(r, rr);
    }
}

TEST(SmoothedBiquad, AFadedDesignSwapsCoefficientsAtTheDryPoint)
{
    SmoothedBiquad filter;
    filter.setFadeRate(0.25f);
    filter.setPeakFaded(true, 1000.0f, 2.0f, 1.0f, 1.0f, rate48k);
    // auto makes a copy here, which is needed: the filter's own coefficients change at the swap
    // while these must stay.
    const auto old = filter.currentCoefficients();
    filter.setPeakFaded(false, 3000.0f, 2.0f, 1.0f, 1.0f, rate48k);

    // The old response fades out to dry, is swapped there, and the new one fades in.
    const float expectedLevels[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (int i = 0; i < 9; ++i)
    {
        filter.processFaded(0.0f);
        EXPECT_FLOAT_EQ(filter.fadeLevel(), expectedLevels[i]);
        // Calls 0 to 2 lower the level to 0.25 with the old coefficients. Call 3 reaches 0 and
        // swaps within the same call, where the filter's output has no weight, so the change makes
        // no step in the signal.
        const auto& expected = i < 3 ? old : filter.targetCoefficients();
        EXPECT_EQ(filter.currentCoefficients().b0, expected.b0) << "after call " << i;
    }

    // At the dry point the output is the input, whatever the filter holds.
    SmoothedBiquad dry;
    // A rate of 1 takes the level from 1 to 0 in one call, so the first sample is already at the
    // dry point.
    dry.setFadeRate(1.0f);
    dry.setPeakFaded(true, 1000.0f, 4.0f, 1.0f, 1.0f, rate48k);
    dry.setPeakFaded(false, 2000.0f, 4.0f, 1.0f, 1.0f, rate48k);
    EXPECT_EQ(dry.processFaded(0.3f), 0.3f);
}

TEST(SmoothedOnePole, LowPassSettlesOnAConstantAndHighPassDecaysToZero)
{
    SmoothedOnePole low, high;
    low.setLowpass(true, 50.0f, rate48k);
    high.setHighpass(true, 50.0f, rate48k);
    EXPECT_FALSE(low.isHighpass());
    EXPECT_TRUE(high.isHighpass());
    EXPECT_FLOAT_EQ(low.coefficient(), Fenn::Q7M::onePoleCoefficient(50.0f / rate48k));
    // h starts at 1 so that its final 0 must come from the filter. At 50 Hz the time constant is
    // about 153 samples, so 20000 samples are some 130 of them.
    float l = 0.0f, h = 1.0f;
    for (int i = 0; i < 20000; ++i)
    {
        l = low.process(0.8f);
        h = high.process(0.8f);
    }
    EXPECT_NEAR(l, 0.8f, 1e-5f);
    EXPECT_NEAR(h, 0.0f, 1e-5f);

    // A new cutoff without reset reaches the smoothed form only through the glide.
    low.setLowpass(false, 5000.0f, rate48k);
    EXPECT_LT(low.currentCoefficient(), low.coefficient());
    float sl = 0.0f, sr = 0.0f;
    // One smoothed call moves the current coefficient a single step, so it must lie strictly
    // between the 50 Hz value and the 5000 Hz target.
    low.processStereoSmoothed(0.8f, 0.8f, sl, sr);
    EXPECT_GT(low.currentCoefficient(), Fenn::Q7M::onePoleCoefficient(50.0f / rate48k));
    EXPECT_LT(low.currentCoefficient(), low.coefficient());
}
