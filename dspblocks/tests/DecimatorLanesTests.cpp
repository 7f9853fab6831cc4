#include "dspblocks/resampling/Decimator5.h"
#include "dspblocks/resampling/Decimator9.h"
#include "dspblocks/simd/VSimd.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Each half-band stage once for one channel and once for two lanes.
template <template <class> class Stage>
struct LanesOf
{
    using Scalar = Stage<float>;
    using Both = Stage<VSimd<float, 2>>;
};

template <class T>
class DecimatorLanes : public ::testing::Test
{
};

using Stages = ::testing::Types<LanesOf<Tamber::Dsp::Decimator5>, LanesOf<Tamber::Dsp::Decimator9>>;
TYPED_TEST_SUITE(DecimatorLanes, Stages);

} // namespace

TYPED_TEST(DecimatorLanes, TwoLanesGiveEachChannelExactlyTheScalarResultAndNeverMix)
{
    typename TypeParam::Scalar left, right;
    typename TypeParam::Both both;
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int i = 0; i < 64; ++i)
    {
        const float a = uniform(random), b = uniform(random);
        // The right lane is silent for the first half: nothing of the left may leak into it.
        const float c = i < 32 ? 0.0f : uniform(random), d = i < 32 ? 0.0f : uniform(random);
        const VSimd<float, 2> y = both.process(VSimd<float, 2>(a, c), VSimd<float, 2>(b, d));
        EXPECT_EQ(y[0], left.process(a, b)) << i;
        EXPECT_EQ(y[1], right.process(c, d)) << i;
    }
    both.reset();
    const VSimd<float, 2> y = both.process(VSimd<float, 2>(0.0f), VSimd<float, 2>(0.0f));
    EXPECT_EQ(y[0], 0.0f) << "reset forgets both lanes";
    EXPECT_EQ(y[1], 0.0f);
}
