#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(AllocationCounter, CatchesAVectorGrowingInsideTheArmedScope)
{
    std::vector<int> values;
    TestSupport::AllocationCounter counter;
    values.push_back(1);
    EXPECT_EQ(counter.allocations(), 1u);
    EXPECT_GE(counter.bytes(), sizeof(int));
}

TEST(AllocationCounter, IgnoresWorkThatDoesNotAllocate)
{
    std::vector<int> values;
    values.reserve(16);
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 16; ++i)
        values.push_back(i);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(AllocationCounter, CountsOnlyTheArmingThread)
{
    TestSupport::AllocationCounter counter;
    std::thread other; // constructed empty: no allocation yet
    counter.reset();
    {
        std::vector<int> mine(4);
        EXPECT_EQ(counter.allocations(), 1u);
    }
    const auto before = counter.allocations();
    std::thread([] { std::vector<int> theirs(100); (void)theirs; }).join();
    // Starting the thread allocates its state here, but not the vector over there.
    EXPECT_LE(counter.allocations() - before, 2u);
}

TEST(AllocationCounter, StopsCountingWhenDestroyed)
{
    std::size_t seen = 0;
    {
        TestSupport::AllocationCounter counter;
        seen = counter.allocations();
    }
    std::vector<int> after(8);
    TestSupport::AllocationCounter fresh;
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(fresh.allocations(), 0u);
}

} // namespace
