/*
 * Checks the shared 64-bit random state, the linear congruential step that advances it and the
 * mapping of 16-bit draws to floats. Since the draws change one global state, a test that expects
 * exact numbers stores the seed first.
 */
#include "dspblocks/random/RandomState.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(RandomState, AllNamesShareOneStateStartingAtTheSeed)
{
    EXPECT_EQ(&Tamber::sharedRandomState, &Tamber::randomState);
    EXPECT_EQ(&Tamber::globalRandomState, &Tamber::randomState);
    static_assert(Tamber::randomSeed == 568731u);
}

TEST(RandomState, DrawsFollowTheLinearCongruentialSequence)
{
    Tamber::randomState.store(Tamber::randomSeed);
    // 568731 * 1664525 + 1013904223, and so on, wrapping at 2^64.
    EXPECT_EQ(Tamber::nextRandomBits(), 42542u);
    // The draw of 42542 above equals bits 16 to 31 of this new state.
    EXPECT_EQ(Tamber::randomState.load(), 947680871998u);
    EXPECT_EQ(Tamber::nextRandomBits(), Tamber::randomBitsOf(Tamber::nextRandomState(947680871998u)));
}

TEST(RandomState, TheStateWrapsAt64Bits)
{
    constexpr std::uint64_t top = ~std::uint64_t{0};
    // The top value acts as -1 modulo 2^64, so the result is 1013904223 - 1664525 = 1012239698.
    EXPECT_EQ(Tamber::nextRandomState(top), top * 1664525u + 1013904223u);
    EXPECT_EQ(Tamber::nextRandomState(0), 1013904223u);
}

TEST(RandomState, UnipolarAndBipolarDrawsStayInTheirRanges)
{
    EXPECT_EQ(Tamber::unipolarOf(0), 0.0f);
    EXPECT_LT(Tamber::unipolarOf(65535), 1.0f);
    EXPECT_EQ(Tamber::bipolarOf(0), -1.0f);
    // 32768 is the middle of the 65536 possible draws, so it must land on exactly 0.
    EXPECT_EQ(Tamber::bipolarOf(32768), 0.0f);
    EXPECT_LT(Tamber::bipolarOf(65535), 1.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float u = Tamber::nextRandomUnipolar();
        const float b = Tamber::nextRandomBipolar();
        ASSERT_TRUE(u >= 0.0f && u < 1.0f);
        ASSERT_TRUE(b >= -1.0f && b < 1.0f);
    }
}

} // namespace
