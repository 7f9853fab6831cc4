/*
 * Checks that a half-band stage run on SIMD lanes gives in each lane the bits that a separate
 * scalar stage gives for that lane's input. The typed suite repeats both tests for each stage:
 * seeded noise goes through the vector stage and the scalar ones in step, and the outputs are
 * compared at each call.
 */
#include "dspblocks/resampling/Decimator5.h"
#include "dspblocks/resampling/Decimator9.h"
#include "dspblocks/simd/VSimd.h"

#include <gtest/gtest.h>

#include <random>
#include <type_traits>

namespace {

// Each half-band stage once for one channel and once for two lanes.
template <template <class> class Stage>
struct LanesOf
{
    using Scalar = Stage<float>;
    using Both = Stage<VSimd<float, 2>>;
};

// Empty, because the typed suite only needs a class template to hang the stage types on.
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
        // The first argument holds the earlier sample of both channels and the second the later
        // one, so a lane runs across the arguments: left is a then b.
        const VSimd<float, 2> y = both.process(VSimd<float, 2>(a, c), VSimd<float, 2>(b, d));
        EXPECT_EQ(y[0], left.process(a, b)) << i;
        EXPECT_EQ(y[1], right.process(c, d)) << i;
    }
    both.reset();
    const VSimd<float, 2> y = both.process(VSimd<float, 2>(0.0f), VSimd<float, 2>(0.0f));
    EXPECT_EQ(y[0], 0.0f) << "reset forgets both lanes";
    EXPECT_EQ(y[1], 0.0f);
}

TYPED_TEST(DecimatorLanes, FourLanesGiveEachLaneExactlyTheScalarResult)
{
    // The oscillators decimate their four unison lanes or oscillators through one stage.
    using Quad = VSimd<float, 4>;
    // One scalar stage per lane, each with its own history. The four-lane type is picked by
    // comparing with Decimator5; any other stage in the list would be paired with Decimator9, so a
    // new stage needs its own branch.
    typename TypeParam::Scalar lanes[4];
    using Stage = typename TypeParam::Scalar;
    using QuadStage = std::conditional_t<std::is_same_v<Stage, Tamber::Dsp::Decimator5<float>>,
                                         Tamber::Dsp::Decimator5<Quad>, Tamber::Dsp::Decimator9<Quad>>;
    QuadStage four;
    std::minstd_rand random(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int i = 0; i < 64; ++i)
    {
        float a[4], b[4];
        for (int k = 0; k < 4; ++k)
        {
            // Lane 3 stays silent for the first 32 calls, so a leak from another lane would show
            // as a nonzero output.
            a[k] = k == 3 && i < 32 ? 0.0f : uniform(random);
            b[k] = k == 3 && i < 32 ? 0.0f : uniform(random);
        }
        const Quad y = four.process(Quad::load(a), Quad::load(b));
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(y[k], lanes[k].process(a[k], b[k])) << i << " lane " << k;
    }
}
