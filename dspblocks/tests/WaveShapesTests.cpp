/*
 * Checks the clipping curves, the quarter-wave folder, the selector and the switch against values
 * worked out by hand, then holds the two-lane vector forms to the scalar ones. The tests share no
 * state and need no order. Most walk a table of cases whose text names the rule at stake and is
 * printed when a case fails.
 */
#include "dspblocks/shaping/WaveShapes.h"
#include "dspblocks/simd/VSimd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tamber::Dsp;

TEST(WaveShapes, TheCubicClipReachesOneWithZeroSlopeAndStaysThere)
{
    struct Case
    {
        float in, out;
        const char* why;
    };
    // The curve is x - 4/27 * x^3 up to the knee at 1.5. At 0.5 the cubic term takes off 0.0185,
    // which leaves 0.4815.
    const Case cases[] = {
        {0.0f, 0.0f, "odd: silence stays silence"}, {1.5f, 1.0f, "the knee: 1.5 - 4/27 * 3.375 = 1"},
        {-1.5f, -1.0f, "and its mirror"},           {7.0f, 1.0f, "flat above the knee"},
        {-1e30f, -1.0f, "however large the input"}, {0.5f, 0.5f - 0.14814815f * 0.125f, "the cubic inside"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(cubicClip(c.in), c.out) << c.why;
    // With zero slope at the knee, an input 0.0001 short of it loses only about 7e-9, far inside
    // the tolerance.
    EXPECT_NEAR(cubicClip(1.4999f), cubicClip(1.5f), 1e-6f) << "continuous at the knee";
}

TEST(WaveShapes, TheQuadraticClipReachesOneWithZeroSlopeAtTwo)
{
    struct Case
    {
        float in, out;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0.0f, "odd: silence stays silence"}, {1.0f, 0.75f, "a quarter of the square off at 1"},
        {-1.0f, -0.75f, "and its mirror"},          {2.0f, 1.0f, "the knee: 2 - 4/4 = 1"},
        {-9.0f, -1.0f, "flat beyond the knee"},     {0.1f, 0.0975f, "almost linear for small inputs"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(quadraticClip(c.in), c.out) << c.why;
    // x - x^2 / 4 at 1.999 is 1 - 0.001^2 / 4, or 2.5e-7 below 1.
    EXPECT_NEAR(quadraticClip(1.999f), 1.0f, 1e-6f) << "zero slope at the knee";
}

TEST(WaveShapes, FoldingAQuarterWaveGivesAnOddWaveOfPeriodFour)
{
    const auto fold = [](float x) { return foldQuarterWave(&cubicQuarterWave, x); };
    EXPECT_FLOAT_EQ(fold(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(fold(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(fold(3.0f), -1.0f);
    // One point from each quarter of the period, so each mirrored or negated piece of the fold is
    // reached.
    for (float x : {0.3f, 1.2f, 2.7f, 3.9f})
    {
        EXPECT_FLOAT_EQ(fold(-x), -fold(x)) << x;
        EXPECT_NEAR(fold(x + 4.0f), fold(x), 1e-5f) << x;
    }
    EXPECT_TRUE(std::isfinite(fold(1e30f))) << "huge arguments are reduced, not recursed on";
    // The argument counts quarter periods: 0.5 is 45 degrees, where the sine is 0.7071.
    EXPECT_NEAR(foldQuarterWave(&quarterSinePolynomial, 0.5f), std::sin(M_PI / 4), 1e-3);
}

TEST(WaveShapes, ASelectorRoundsToTheNearestChoiceAndNeverLeavesTheList)
{
    struct Case
    {
        float v;
        std::size_t n, index;
        const char* why;
    };
    // The expected index is v * (n - 1) rounded to the nearest: 0.5 * 1 goes up to 1, while 0.49 *
    // 1 goes down to 0.
    const Case cases[] = {
        {0.0f, 7, 0, "the first choice"},
        {1.0f, 7, 6, "the last choice"},
        {0.5f, 2, 1, "a half rounds up"},
        {0.49f, 2, 0, "below a half rounds down"},
        {3.0f, 7, 6, "values above 1 stay on the last"},
        {-1.0f, 7, 0, "values below 0 stay on the first"},
        {std::numeric_limits<float>::quiet_NaN(), 7, 0, "NaN picks the first"},
        {0.7f, 1, 0, "one choice"},
        {0.7f, 0, 0, "no choice at all answers 0, the caller checks the list"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectorIndex(c.v, c.n), c.index) << c.why;
    // The switch needs more than a half, whereas a selector with two choices already takes the
    // second at exactly 0.5.
    EXPECT_TRUE(switchIsOn(0.51f));
    EXPECT_FALSE(switchIsOn(0.5f));
}

TEST(WaveShapes, TheAveragedClipIsLinearThenAParabolaThenFlatAtOne)
{
    struct Case
    {
        float v, h, scale, out;
        const char* why;
    };
    // scale is 1 / h, passed in by the caller: 1 / 0.25 = 4. The parabola joins the line at 1 - h
    // to the flat part at 1 + h, and at v = 1 it lies h / 4 = 0.0625 below 1.
    const Case cases[] = {
        {0.4f, 0.55f, 1.8181818f, 0.4f, "linear while |v| <= 1 - h"},
        {-0.45f, 0.55f, 1.8181818f, -0.45f, "odd"},
        {1.0f, 0.25f, 4.0f, 0.9375f, "the parabola -v^2 + 2.5v - 0.5625 at 1"},
        {1.25f, 0.25f, 4.0f, 1.0f, "flat from 1 + h"},
        {-3.0e7f, 0.25f, 4.0f, -1.0f, "exactly -1 however large the input, not what rounding of two large laws leaves"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(averagedClip(c.v, c.h, c.scale), c.out) << c.why;
    // The law is x^2 inside 1 and 2|x| - 1 outside. A quarter of scale times its difference across
    // v - h and v + h gives the averaged clip: for v = 1 and h = 0.25, (1.5 - 0.5625) * 4 / 4 =
    // 0.9375.
    EXPECT_EQ(clipLaw(0.5f), 0.25f);
    EXPECT_EQ(clipLaw(-3.0f), 5.0f);
}

TEST(WaveShapes, TheVectorFormsGiveEachLaneTheScalarCurve)
{
    using Lanes = VSimd<float, 2>;
    for (float x : {-7.0f, -1.4f, -0.9f, -0.2f, 0.0f, 0.6f, 1.0f, 1.3f, 2.0f})
    {
        const Lanes clipped = cubicClip(Lanes(x, -x));
        EXPECT_NEAR(clipped[0], cubicClip(x), 1e-6f) << x;
        EXPECT_NEAR(clipped[1], cubicClip(-x), 1e-6f) << x;
        // Halving the second lane puts the lanes on different pieces of the law: for x = 1.3 they
        // hold 1.3 and 0.65, so the choice has to be made per lane.
        const Lanes law = clipLaw(Lanes(x, 0.5f * x));
        EXPECT_EQ(law[0], clipLaw(x)) << x;
        EXPECT_EQ(law[1], clipLaw(0.5f * x)) << x;
    }
    EXPECT_NEAR(quarterCosinePolynomial(0.5f), std::cos(M_PI / 4), 3e-3) << "a cheap fit, exact only at the ends";
    EXPECT_EQ(quarterCosinePolynomial(0.0f), 1.0f);
    EXPECT_NEAR(quarterCosinePolynomial(1.0f), 0.0f, 1e-7f);
}
