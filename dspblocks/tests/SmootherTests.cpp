#include "dspblocks/smoothing/Smoother.h"

#include <gtest/gtest.h>

#include <cmath>

using Tamber::Dsp::Smoother;

TEST(Smoother, AZeroTimeJumpsInOneStepAndSettlesAtTheBlockEnd)
{
    Smoother s;
    s.setCoefficient(Smoother::coefficientFor(0.0f, 44100.0f));
    s.setTarget(0.7f);
    EXPECT_FALSE(s.isSettled());
    EXPECT_EQ(s.step(), 0.7f);
    s.settle();
    EXPECT_TRUE(s.isSettled());
}

TEST(Smoother, AGlideSettlesOnTheTargetOnceWithinTwoThousandthsOfTheJump)
{
    Smoother s;
    const float coefficient = Smoother::coefficientFor(50.0f, 44100.0f);
    EXPECT_NEAR(coefficient, std::exp(-2.0 * M_PI / (0.05 * 44100.0)), 1e-6);
    s.setCoefficient(coefficient);
    s.setTarget(1.0f);
    EXPECT_FLOAT_EQ(s.getThreshold(), 0.002f);
    int blocks = 0;
    while (!s.isSettled() && blocks < 1000)
    {
        for (int i = 0; i < 32; ++i)
            s.step();
        s.settle();
        ++blocks;
        if (!s.isSettled())
        {
            EXPECT_GE(std::fabs(1.0f - s.getCurrent()), 0.002f) << "still gliding means still far";
        }
    }
    EXPECT_TRUE(s.isSettled());
    EXPECT_EQ(s.getCurrent(), 1.0f) << "a settled smoother sits exactly on its target";
    // 50 ms to within 0.2 %: ln(500)/2π time constants, about 49 ms at 44.1 kHz.
    EXPECT_NEAR(blocks * 32 / 44.1, 49.0, 2.0);
}

TEST(Smoother, ATinyJumpKeepsTheMinimumThresholdAndNoJumpIsSettledAtOnce)
{
    Smoother s;
    s.setTarget(1e-7f);
    EXPECT_EQ(s.getThreshold(), 1e-6f);
    s.snap();
    s.setTarget(s.getCurrent());
    EXPECT_TRUE(s.isSettled());
}

TEST(Smoother, ANegativeOrMissingTimeJumpsInsteadOfRunningAway)
{
    for (float milliseconds : {-20.0f, -1e-3f, std::nanf("")})
    {
        SCOPED_TRACE(milliseconds);
        Smoother s;
        s.setCoefficient(Smoother::coefficientFor(milliseconds, 44100.0f));
        EXPECT_EQ(s.getCoefficient(), 0.0f);
        s.setTarget(0.4f);
        EXPECT_EQ(s.step(), 0.4f)
            << "a negative time from a settings file acts as 0, not as a glide away from the target";
    }
}
