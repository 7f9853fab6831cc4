#include "dspblocks/simd/DispatchFlags.h"

#include <gtest/gtest.h>

namespace {

// The instantiation that runs must be the one of the switches' values, in their order:
// a mix-up would run, say, the frozen loop of a delay that is not frozen.
TEST(DispatchFlags, EachCombinationOfSwitchesRunsTheInstantiationOfItsValuesInOrder)
{
    for (int combination = 0; combination < 16; ++combination)
    {
        const bool a = (combination & 8) != 0, b = (combination & 4) != 0, c = (combination & 2) != 0,
                   d = (combination & 1) != 0;
        const int ran = dispatchFlags(
            []<bool A, bool B, bool C, bool D>() { return (A ? 8 : 0) | (B ? 4 : 0) | (C ? 2 : 0) | (D ? 1 : 0); }, a,
            b, c, d);
        EXPECT_EQ(ran, combination);
    }
}

TEST(DispatchFlags, TheBodyRunsOnceWithOneSwitchOrWithNone)
{
    int calls = 0;
    dispatchFlags([&]<bool Frozen>() { calls += Frozen ? 10 : 1; }, true);
    EXPECT_EQ(calls, 10);
    dispatchFlags([&]<bool... None>() { ++calls; });
    EXPECT_EQ(calls, 11);
}

} // namespace
