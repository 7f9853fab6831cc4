#include "dspblocks/simd/VSimd.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Stereo = VSimd<float, 2>;
using Generic = VSimd<double, 3>;

// Each lane must behave exactly like its own float: the templates that use VSimd run
// the left and right channels through the same code and must give what a mono run gives.
TEST(VSimd, EveryOperationActsOnEachLaneAsOnAScalar)
{
    const float l[] = {0.5f, -3.25f, 1e-30f, 7.0f};
    const float r[] = {-2.0f, 0.125f, 4.0f, -1e20f};
    for (int i = 0; i < 4; ++i)
    {
        const Stereo a(l[i], r[i]);
        const Stereo b(r[(i + 1) % 4], l[(i + 2) % 4]);
        const Stereo results[] = {a + b, a - b, a * b, a / b, -a, min(a, b), max(a, b), abs(a), a * 3.0f};
        const float ra[] = {l[i], r[i]};
        const float rb[] = {r[(i + 1) % 4], l[(i + 2) % 4]};
        for (int lane = 0; lane < 2; ++lane)
        {
            SCOPED_TRACE(lane);
            const float x = ra[lane], y = rb[lane];
            const float expected[] = {x + y, x - y, x * y, x / y, -x, std::min(x, y), std::max(x, y), std::abs(x), x * 3.0f};
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(results[k][static_cast<std::size_t>(lane)], expected[k]) << "operation " << k;
        }
    }
}

TEST(VSimd, AScalarBroadcastsAndLanesCanBeSetOneByOne)
{
    Stereo s(0.25f);
    EXPECT_EQ(s[0], 0.25f);
    EXPECT_EQ(s[1], 0.25f);
    s.set(1, -1.0f);
    EXPECT_EQ(s[0], 0.25f);
    EXPECT_EQ(s[1], -1.0f);
    s += Stereo(1.0f, 2.0f);
    EXPECT_EQ(s[0], 1.25f);
    EXPECT_EQ(s[1], 1.0f);
}

TEST(VSimd, DividingNeverLeavesANaNInTheUnusedLanes)
{
    // Unused lanes are zero; 0/0 there would poison comparisons and horizontal sums.
    const Stereo q = Stereo(1.0f, 2.0f) / Stereo(4.0f, 8.0f);
    alignas(16) float raw[4];
    _mm_store_ps(raw, q.v);
    EXPECT_EQ(raw[0], 0.25f);
    EXPECT_EQ(raw[1], 0.25f);
    EXPECT_EQ(raw[2], 0.0f);
    EXPECT_EQ(raw[3], 0.0f);
}

TEST(VSimd, TheGenericFormHasTheSameArithmetic)
{
    Generic a(2.0);
    a.set(2, -4.0);
    const Generic b = a * Generic(0.5) - Generic(1.0);
    EXPECT_EQ(b[0], 0.0);
    EXPECT_EQ(b[2], -3.0);
    EXPECT_EQ(abs(b)[2], 3.0);
}

} // namespace
