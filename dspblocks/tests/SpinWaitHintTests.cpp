#include "dspblocks/simd/SpinWaitHint.h"

#include <gtest/gtest.h>

namespace {

// The hint only pauses: a wait loop calling it goes round again each time, so it ends
// as soon as what it waits for is done (here a count that the loop itself clears).
TEST(SpinWaitHint, ReturnsEachTimeSoAWaitLoopSeesItsConditionChange)
{
    int remaining = 1000;
    int rounds = 0;
    while (remaining != 0)
    {
        spinWaitHint();
        --remaining;
        ++rounds;
    }
    EXPECT_EQ(rounds, 1000);
}

} // namespace
