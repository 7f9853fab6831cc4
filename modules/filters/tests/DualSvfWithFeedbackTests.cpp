/*
 * Pins the two-stage filter to worked numbers: its gains, the first samples of its impulse
 * responses, its clip curve, its per-channel state and its long-run behaviour. Each filter gets
 * updateCoefficients(cutoff, resonance) before it processes a sample, with the cutoff as a
 * fraction of the sample rate. The template arguments are the sub-steps per sample, then whether a
 * polynomial replaces the sine.
 */
#include "modules/filters/ota/DualSvfWithFeedback.h"

#include <gtest/gtest.h>

#include <cmath>

using Tamber::Dsp::DualSvfOutputs;
using Tamber::Dsp::DualSvfWithFeedback;

TEST(DualSvfWithFeedback, TheCoefficientsAtAQuarterOfTheRateFollowTheSineLawOrItsPolynomial)
{
    // With s1 = sin(pi/4), s2 = sin(pi/2) = 1 and k = 2, the divisor 2 + k * s2 is 4, so g0 = s2 /
    // 4 = 0.25, g1 = -(2 * s1 * s1 + k * s2) / 4 = -0.75 and g2 = 2 * s1 * s1 / 4 = 0.25.
    DualSvfWithFeedback<float, 1, false> exact;
    exact.updateCoefficients(0.25f, 0.0f);
    EXPECT_NEAR(exact.getG0(), 0.25f, 1e-6f);
    EXPECT_NEAR(exact.getG1(), -0.75f, 1e-6f);
    EXPECT_NEAR(exact.getG2(), 0.25f, 1e-6f);
    EXPECT_EQ(exact.getDamping(), 2.0f) << "resonance 0 is k = 2";

    DualSvfWithFeedback<float, 1, true> polynomial;
    polynomial.updateCoefficients(0.25f, 0.0f);
    EXPECT_NEAR(polynomial.getG0(), 0.250522f, 1e-6f);
    EXPECT_NEAR(polynomial.getG1(), -0.750737f, 1e-6f);
    EXPECT_NEAR(polynomial.getG2(), 0.249693f, 1e-6f);

    DualSvfWithFeedback<float, 4, true> fourSteps;
    fourSteps.updateCoefficients(1.0f, 0.0f);
    EXPECT_EQ(fourSteps.getG0(), polynomial.getG0()) << "four sub-steps run at a quarter of the cutoff";
    EXPECT_EQ(fourSteps.getG2(), polynomial.getG2());

    // Here s2 = sin(pi) is 0, which removes the terms with k: g1 = -2 / 2 and g2 = 2 / 2.
    DualSvfWithFeedback<float, 1, true> half;
    half.updateCoefficients(0.5f, 0.7f);
    EXPECT_NEAR(half.getG0(), 0.0f, 1e-6f) << "at half the rate the gains no longer depend on the resonance";
    EXPECT_NEAR(half.getG1(), -1.0f, 1e-6f);
    EXPECT_NEAR(half.getG2(), 1.0f, 1e-6f);
}

TEST(DualSvfWithFeedback, AnImpulseGivesTheTabulatedResponseOfEachOutput)
{
    struct Case
    {
        DualSvfOutputs::Mode mode;
        DualSvfOutputs::Slope slope;
        float expected[4];
        const char* why;
    };
    // Sample 0 follows from the gains above: the low-pass gives g2, both stages g2 * g2 =
    // 0.062346, the high-pass 1 + g1 = 0.249263 and the band-pass g0.
    const Case cases[] = {
        {DualSvfOutputs::LowPass,
         DualSvfOutputs::TwelveDb,
         {0.249693f, 0.515835f, 0.313851f, 0.084043f},
         "first stage's low-pass"},
        {DualSvfOutputs::LowPass,
         DualSvfOutputs::TwentyFourDb,
         {0.062346f, 0.253700f, 0.398895f, 0.307041f},
         "both stages"},
        {DualSvfOutputs::HighPass,
         DualSvfOutputs::TwelveDb,
         {0.249263f, -0.546665f, 0.322383f, 0.070074f},
         "the raw input, not input plus feedback"},
        {DualSvfOutputs::BandPass,
         DualSvfOutputs::TwelveDb,
         {0.250522f, 0.015508f, -0.249576f, -0.046896f},
         "band feedback of the second stage"},
    };
    for (const auto& c : cases)
    {
        // Each row needs a new filter, since state left by one response would add to the next.
        DualSvfWithFeedback<float, 1, true> filter;
        filter.updateCoefficients(0.25f, 0.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(filter.processMono(c.mode, c.slope, i == 0 ? 1.0f : 0.0f), c.expected[i], 2e-6f)
                << c.why << ", sample " << i;
    }
}

TEST(DualSvfWithFeedback, TheSoftClipIsTheHardClipAveragedOverAQuarter)
{
    using Core = DualSvfWithFeedback<float, 1, true>;
    struct Case
    {
        float in, out;
        const char* why;
    };
    // For 1.0 the window runs from 0.75 to 1.25: its lower half averages 0.875, its upper half is
    // clipped to 1, and the mean is 0.9375.
    const Case cases[] = {
        {0.75f, 0.75f, "linear up to 0.75"},
        {1.0f, 0.9375f, "the parabola between 0.75 and 1.25"},
        {1.25f, 1.0f, "flat from 1.25"},
        {3.0f, 1.0f, "and beyond"},
        {-1.0f, -0.9375f, "odd"},
        {0.3f, 0.3f, "small values pass"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Core::softClip(c.in), c.out) << c.why;
}

TEST(DualSvfWithFeedback, MonoLeavesTheSecondChannelAndStereoRunsEachChannelAsMonoWould)
{
    DualSvfWithFeedback<float, 2, false> stereo, left, right;
    for (auto* f : {&stereo, &left, &right})
        f->updateCoefficients(0.05f, 0.8f);
    for (int i = 0; i < 200; ++i)
    {
        const float a = std::sin(0.1f * i), b = i % 7 == 0 ? 0.9f : -0.2f;
        float y0 = 0, y1 = 0;
        stereo.processStereo<DualSvfOutputs::BandPass, DualSvfOutputs::TwentyFourDb>(a, b, y0, y1);
        // The extra parentheses keep the preprocessor from splitting the call at the comma between
        // its template arguments.
        ASSERT_EQ(y0, (left.processMono<DualSvfOutputs::BandPass, DualSvfOutputs::TwentyFourDb>(a))) << i;
        ASSERT_EQ(y1, (right.processMono<DualSvfOutputs::BandPass, DualSvfOutputs::TwentyFourDb>(b))) << i;
    }
    const auto before = stereo.getState();
    stereo.processMono<DualSvfOutputs::LowPass, DualSvfOutputs::TwelveDb>(0.5f);
    // The state interleaves the channels, value v of channel c at 2 * v + c, so channel 1 has the
    // odd indices 1 to 9.
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(stereo.getState()[static_cast<std::size_t>(2 * v + 1)], before[static_cast<std::size_t>(2 * v + 1)])
            << "channel 1's value " << v;
}

TEST(DualSvfWithFeedback, SilenceStaysSilentAndFullResonanceRingsWithinTheClip)
{
    DualSvfWithFeedback<float, 1, false> filter;
    filter.updateCoefficients(0.1f, 1.0f);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(filter.processMono(DualSvfOutputs::LowPass, DualSvfOutputs::TwelveDb, 0.0f), 0.0f);

    filter.processMono(DualSvfOutputs::LowPass, DualSvfOutputs::TwentyFourDb, 1.0f);
    float late = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        const float y = filter.processMono(DualSvfOutputs::LowPass, DualSvfOutputs::TwentyFourDb, 0.0f);
        // Indices 0 and 4 are channel 0's values 0 and 2, which stay within the clip's limit of 1.
        ASSERT_LE(std::fabs(filter.getState()[0]), 1.0f);
        ASSERT_LE(std::fabs(filter.getState()[4]), 1.0f);
        if (i >= 19000)
            late = std::fmax(late, std::fabs(y));
    }
    EXPECT_GT(late, 0.01f) << "k = 0 and positive band feedback: still ringing after 20000 samples";

    DualSvfWithFeedback<float, 1, true> steady;
    steady.updateCoefficients(0.01f, 0.5f);
    float y = 0.0f;
    // The input is three times the clip limit, so the output can settle at 3 only if the low-pass
    // path is not clipped.
    for (int i = 0; i < 20000; ++i)
        y = steady.processMono(DualSvfOutputs::LowPass, DualSvfOutputs::TwentyFourDb, 3.0f);
    EXPECT_NEAR(y, 3.0f, 1e-3f) << "a constant passes the unclipped low integrators whatever its size";
}
