// The parameter smoother, the band splitter and the stacked-voice reset.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "tests/support/Q7Signals.h"
#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/smoothing/ParameterSmoother.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/oscillators/VoiceStack6.h"

using namespace Fenn::Q7M;

TEST(ParameterSmoother, StartsSettledAt30MsOf44100Hz)
{
    ParameterSmoother s(0.25f);
    EXPECT_EQ(s.getCurrent(), 0.25f);
    EXPECT_EQ(s.getTarget(), 0.25f);
    EXPECT_TRUE(s.isSettled());
    // 30 ms at 44100 Hz are 0.03 * 44100 = 1323 samples. The coefficient is the share of the
    // remaining distance that one tick covers.
    EXPECT_FLOAT_EQ(s.getCoefficient(), 1.0f / 1323.0f);
    s.tick();
    EXPECT_EQ(s.getCurrent(), 0.25f);
}

TEST(ParameterSmoother, ATargetWithinTwoUlpsSnapsAndStaysSettled)
{
    ParameterSmoother s(1.0f);
    // Two representable steps above 1. Such a target is written straight into the current value,
    // so a reader gets the number that was set and not the older 1 next to it.
    const float near = std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f);
    s.setTarget(near);
    EXPECT_TRUE(s.isSettled());
    EXPECT_EQ(s.getCurrent(), near);
    for (int i = 0; i < 10; ++i)
        s.tick();
    EXPECT_TRUE(s.isSettled());
    EXPECT_EQ(s.getCurrent(), near);
}

TEST(ParameterSmoother, AnyLargerJumpGlidesAndEndsAfterABoundedNumberOfSteps)
{
    struct Case
    {
        float from;
        float to;
        const char* reason;
    };
    // For the three-ulp case a tick would add 3 / 1323 of an ulp, which rounds away. Without a
    // rule for such steps the value would never move and the glide would never end.
    const Case cases[] = {
        {0.0f, 1.0f, "upwards"},
        {1.0f, 0.0f, "to 0: the threshold is 1 % of the jump alone"},
        {-3.0f, 5.0f, "across 0"},
        {1.0f, std::nextafter(std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f), 2.0f),
         "three ulps: a step below the float spacing arrives rather than stalling"},
        {1.0f, 1.00001f, "84 ulps, the same"},
    };
    for (const Case& c : cases)
    {
        ParameterSmoother s(c.from);
        s.setTarget(c.to);
        EXPECT_FALSE(s.isSettled()) << c.reason;
        int steps = 0;
        // The step limit lets a stalled glide fail the checks below instead of hanging the test.
        while (!s.isSettled() && steps < 100000)
        {
            s.tick();
            ++steps;
        }
        // Arrival is exact. The glide ends once the distance is within 1 % of the jump, after
        // about 1323 * ln(100) = 6092 ticks, and the rest is taken in one move.
        EXPECT_EQ(s.getCurrent(), c.to) << c.reason;
        // ln(100) / coefficient, and a few steps more for the rounding near the end.
        EXPECT_LE(steps, static_cast<int>(std::log(100.0) * 1323.0) + 10) << c.reason;
    }
}

TEST(ParameterSmoother, TheSameTargetAgainChangesNothingEvenWhileGliding)
{
    ParameterSmoother s(0.0f);
    s.setTarget(1.0f);
    // One tick leaves 1 - 1/1323 of the way. If the same target set the threshold anew from this
    // shorter distance, it would shrink, and a caller repeating its target for every block would
    // keep pushing the end of the glide away.
    s.tick();
    const float current = s.getCurrent();
    const float threshold = s.getThreshold();
    s.setTarget(1.0f);
    EXPECT_EQ(s.getCurrent(), current);
    EXPECT_EQ(s.getThreshold(), threshold);
    EXPECT_FALSE(s.isSettled());
}

TEST(ParameterSmoother, TimeAndRateSetTheCoefficientAndTooShortAGlideJumps)
{
    ParameterSmoother s;
    // 48000 Hz and 10 ms make 480 samples. At 0.001 ms it is only 0.048 of a sample, whose inverse
    // of about 20.8 would throw the value far past its target, so the coefficient stops at 1.
    s.setSampleRate(48000.0f);
    s.setTime(10.0f);
    EXPECT_FLOAT_EQ(s.getCoefficient(), 1.0f / 480.0f);
    s.setTime(0.001f);
    EXPECT_EQ(s.getCoefficient(), 1.0f) << "a glide shorter than a sample must not overshoot";
    s.setTarget(2.0f);
    s.tick();
    EXPECT_EQ(s.getCurrent(), 2.0f);
    // A rate of 0 makes a glide of 0 samples, which has no finite inverse; the coefficient is 1 in
    // this case too.
    s.setSampleRate(0.0f);
    EXPECT_EQ(s.getCoefficient(), 1.0f);
    s.reset(-1.0f);
    EXPECT_EQ(s.getCurrent(), -1.0f);
    EXPECT_TRUE(s.isSettled());
}

TEST(BandSplitter, AConstantGoesToTheLowBandOnly)
{
    BandSplitter splitter;
    splitter.setCutoff(0.1);
    BandSplitter::Bands bands{};
    // 2000 samples let the start-up transient die away, so the last pair of bands shows the gains
    // at 0 Hz.
    for (int i = 0; i < 2000; ++i)
        bands = splitter.process(0.7);
    EXPECT_NEAR(bands.low, 0.7, 1e-6);
    EXPECT_NEAR(bands.high, 0.0, 1e-6);
}

TEST(BandSplitter, TheBandsSumToUnitMagnitudeOverASweepAndCrossAtTheCutoff)
{
    constexpr double rate = 44100.0;
    BandSplitter splitter;
    splitter.setCutoff(2.0 * 1000.0 / rate);
    for (const double f : {50.0, 300.0, 1000.0, 3000.0, 12000.0, 20000.0})
    {
        splitter.reset();
        // reset drops the cutoff, so it has to be set again afterwards, and in this order. The
        // unit is a fraction of Nyquist: 2 * 1000 / 44100 is about 0.0454.
        splitter.setCutoff(2.0 * 1000.0 / rate);
        std::vector<float> sum, low, high;
        for (int i = 0; i < 44100; ++i)
        {
            const auto bands = splitter.process(std::sin(2.0 * std::numbers::pi * f * i / rate));
            // The sum keeps the amplitude of the input but need not keep its phase, so the test
            // measures its tone and does not compare samples.
            sum.push_back(static_cast<float>(bands.low + bands.high));
            low.push_back(static_cast<float>(bands.low));
            high.push_back(static_cast<float>(bands.high));
        }
        using TestSupport::Q7Signals::slice;
        using TestSupport::Q7Signals::toneAmplitude;
        // The last 22050 samples are half a second, past the transient. They hold whole periods of
        // every frequency tested, for example 25 at 50 Hz.
        EXPECT_NEAR(toneAmplitude(slice(sum, 22050, 22050), f, rate), 1.0, 1e-3) << f << " Hz";
        const double l = toneAmplitude(slice(low, 22050, 22050), f, rate);
        const double h = toneAmplitude(slice(high, 22050, 22050), f, rate);
        if (f == 1000.0)
            EXPECT_NEAR(l, h, 0.02) << "the bands cross at the cutoff";
        else if (f < 1000.0)
            EXPECT_GT(l, h) << f << " Hz";
        else
            EXPECT_LT(l, h) << f << " Hz";
    }
}

TEST(BandSplitter, CutoffsOutsideTheRangeTakeItsEnds)
{
    BandSplitter zero;
    zero.setCutoff(0.0);
    BandSplitter lowest;
    // Written as a float and widened on purpose: 0.0004 as a double is a slightly different
    // number, which could upset the exact comparisons below.
    lowest.setCutoff(static_cast<double>(0.0004f));
    EXPECT_EQ(zero.c, lowest.c);
    EXPECT_EQ(zero.A1, lowest.A1);
    BandSplitter nan;
    // Comparisons with NaN are false, so it depends on how the range check is written where NaN
    // ends up. It has to take the low end, since a NaN coefficient would spoil every later output.
    nan.setCutoff(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.c, lowest.c);

    BandSplitter top;
    top.setCutoff(1.0);
    const double angle = 1.5692255943591604;
    // The formula gives 0 where cosine and sine are equal and approaches -1 as the angle nears
    // half pi. At this end c is about -0.997, so the largest cutoff still stays short of -1.
    EXPECT_DOUBLE_EQ(top.c, (std::cos(angle) - std::sin(angle)) / (std::cos(angle) + std::sin(angle)));
}

TEST(BandSplitter, ResetSitsAtHalfOfNyquistAndForgetsTheCutoff)
{
    BandSplitter splitter;
    splitter.setCutoff(0.01);
    splitter.process(1.0);
    splitter.reset();
    // At half of Nyquist cosine and sine of the angle are equal, so c, A1 and B1 are 0 up to
    // rounding. A cutoff of 0.01 left in place would give a c close to 1.
    EXPECT_NEAR(splitter.c, 0.0, 1e-7);
    EXPECT_NEAR(splitter.A1, 0.0, 1e-7);
    EXPECT_NEAR(splitter.B1, 0.0, 1e-7);
    EXPECT_NEAR(splitter.A2, -0.1489, 1e-9);
    EXPECT_NEAR(splitter.B2, -0.6017, 1e-9);
    EXPECT_EQ(splitter.x1, 0.0);
    // Unlike the history, this field does not go to 0 but back to its small negative start value.
    EXPECT_EQ(splitter.inputOffset, -1e-10);
}

TEST(VoiceStack6, ResetStartsANoteWithRandomPhasesFromTheLibrarysGenerator)
{
    VoiceStack6 stack;
    stack.ring[5] = 1.0f;
    stack.writeIndex = 9;
    // Fixes the random sequence of this thread, so that the phases drawn by reset can be repeated
    // below.
    seedThreadRandom(1234);
    stack.reset();
    EXPECT_EQ(stack.ring[5], 0.0f);
    EXPECT_EQ(stack.writeIndex, 0);
    EXPECT_EQ(stack.integrator, -3.0f);
    EXPECT_EQ(stack.leak, 0.0f);
    EXPECT_EQ(stack.time, 1.0f);
    EXPECT_EQ(stack.nextVoice, 6) << "the master's event is next";
    EXPECT_EQ(stack.nextEventTime, 1.0f);
    for (int row = 0; row < 2; ++row)
    {
        for (int v = 0; v < 6; ++v)
            EXPECT_EQ(stack.stepAmplitudes[row][v], 0.707f);
        // Column 6 belongs to the master, which steps by 1 where the six voices step by 0.707.
        EXPECT_EQ(stack.stepAmplitudes[row][6], 1.0f);
    }
    // The same seed replays the sequence, so the phases must be the first draws after seeding. An
    // extra draw made by reset before them, or another voice order, would shift the values and
    // fail here.
    seedThreadRandom(1234);
    for (float phase : stack.phases)
    {
        EXPECT_EQ(phase, randomUnipolar()) << "drawn in voice order from the per-thread generator";
        EXPECT_GE(phase, 0.0f);
        EXPECT_LT(phase, 1.0f);
    }
}
