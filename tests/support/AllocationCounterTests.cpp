/*
 * Checks the counter against vectors and threads whose allocations are predictable: what it
 * counts, what it leaves out, and how nested counters share one peak. Storage meant to stay
 * uncounted is obtained before the counter is built.
 */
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
    // An empty vector has no storage, so the first push_back allocates once. The bytes get a lower
    // bound because the library picks the first capacity.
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
    // Freeing mine does not lower the count, as allocations only add to it.
    const auto before = counter.allocations();
    std::thread([] {
        std::vector<int> theirs(100);
        (void)theirs;
    }).join();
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

TEST(AllocationCounter, PeakBytesAreTheMostHeldAtOnceNotTheSumAsked)
{
    constexpr std::size_t block = 1 << 20;
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 8; ++i)
    {
        std::vector<char> held(block);
        (void)held;
    }
    EXPECT_GE(counter.bytes(), 8 * block);
    EXPECT_GE(counter.peakBytes(), block);
    // Eight blocks of 1 MiB add up to 8 MiB asked for, yet about 1 MiB is held at a time.
    EXPECT_LT(counter.peakBytes(), 2 * block) << "each block was freed before the next";

    std::vector<char> kept(4 * block);
    {
        TestSupport::AllocationCounter inner;
        std::vector<char> more(2 * block);
        EXPECT_GE(inner.peakBytes(), 2 * block);
        EXPECT_LT(inner.peakBytes(), 3 * block) << "only what was held since the inner counter began";
    }
    // The inner counter restarted the peak at 4 MiB and it rose to 6 MiB, which its destructor
    // left in place for this one.
    EXPECT_GE(counter.peakBytes(), 6 * block) << "the enclosing counter saw the inner block on top of its own";
    counter.reset();
    EXPECT_EQ(counter.peakBytes(), 0u);
}

} // namespace
