#include "engine/instrument/GainSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

// Single-precision smoothing towards 1 stalls some four millionths short of it; the
// threshold taken when the target was set still lets the tick snap it there.
TEST(GainSmootherTest, ASmoothedGainSettlesExactlyOnItsTargetAndStaysThere)
{
    Znt::GainSmoother gain;
    gain.coefficient = std::exp(-6.2831855f / (0.02f * 44100.0f));
    gain.aim(1.0f);
    ASSERT_FALSE(gain.done);
    for (int block = 0; block < 200 && !gain.done; ++block)
    {
        gain.aim(1.0f);
        for (int i = 0; i < 32; ++i)
            gain.next();
        gain.settle();
    }
    EXPECT_TRUE(gain.done);
    EXPECT_EQ(gain.current, 1.0f);

    gain.aim(1.0f);
    EXPECT_TRUE(gain.done) << "aiming at the same target changes nothing";
    gain.aim(0.5f);
    EXPECT_FALSE(gain.done);
    EXPECT_FLOAT_EQ(gain.snapThreshold, 0.001f) << "0.2 % of the distance";
}
