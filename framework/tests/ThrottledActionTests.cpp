/*
 * Steps a manual timer by hand to check when a throttled action runs, how a burst of requests
 * merges, and what happens on an exception, on destruction and without a timer. The fixture owns
 * the timer and each test makes its own action on it, so the action goes first and the clock moves
 * only through tick().
 */
#include "framework/timer/ThrottledAction.h"
#include "platform/TimerDriver.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using Tamber::MainTimer;

// Counts its runs; may throw once.
class CountingAction : public Tamber::ThrottledAction
{
public:
    using ThrottledAction::ThrottledAction;
    void execute() override
    {
        ++runs;
        if (throwNext)
        {
            // Cleared before the throw, so the next run succeeds.
            throwNext = false;
            throw std::runtime_error("boom");
        }
    }
    int runs = 0;
    bool throwNext = false;
};

// A timer on a 100 ms manual driver: each tick advances its clock by 100 ms.
class ThrottledActionTest : public ::testing::Test
{
protected:
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick();
    }

    MainTimer timer{0, std::make_unique<Platform::ManualTimerDriver>()};
};

} // namespace

TEST_F(ThrottledActionTest, ABurstOfAHundredRequestsCollapsesIntoOneRunAfterTheLast)
{
    CountingAction action(&timer);
    // Started after the action is built, so only the requests are counted.
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        action.trigger(100);
    EXPECT_EQ(counter.allocations(), 0u) << "requests come from the audio thread too";
    EXPECT_TRUE(action.isPending());
    EXPECT_EQ(action.runs, 0);
    tick();
    EXPECT_EQ(action.runs, 1) << "the first tick 100 ms after the last request";
    EXPECT_FALSE(action.isPending());
    tick(5);
    EXPECT_EQ(action.runs, 1) << "one run for the whole burst";
}

TEST_F(ThrottledActionTest, EveryRequestPushesTheRunBackByItsDelay)
{
    CountingAction action(&timer);
    action.trigger(250);
    tick(2);
    action.trigger(250); // at 200 ms: the run moves to 450 ms
    // These ticks land at 300 and 400 ms, past the first due time of 250 ms but before 450 ms. The
    // next one, at 500 ms, is the first that may run it.
    tick(2);
    EXPECT_EQ(action.runs, 0);
    tick();
    EXPECT_EQ(action.runs, 1);

    action.trigger(0);
    tick();
    EXPECT_EQ(action.runs, 2) << "a delay of 0 runs at the next tick";
}

TEST_F(ThrottledActionTest, AnExceptionIsSwallowedAndTheNextRequestRunsNormally)
{
    CountingAction action(&timer);
    action.throwNext = true;
    action.trigger(100);
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(action.runs, 1);
    EXPECT_FALSE(action.isPending());
    action.trigger(100);
    tick();
    EXPECT_EQ(action.runs, 2);
}

TEST_F(ThrottledActionTest, AWaitingRunDiesWithItsOwnerAndADirectRunDoesNotCancelIt)
{
    {
        CountingAction action(&timer);
        action.trigger(100);
        // Counts one run by itself; the waiting request adds the second at the next tick.
        action.execute();
        EXPECT_EQ(action.runs, 1);
        EXPECT_TRUE(action.isPending()) << "a direct run leaves the waiting one";
        tick();
        EXPECT_EQ(action.runs, 2);
        // Still waiting when the scope ends. The five ticks below cover 500 ms, so a watch left
        // behind would fire on a dead action.
        action.trigger(300);
    }
    EXPECT_NO_FATAL_FAILURE(tick(5)) << "the destroyed action's watch is gone with it";
    EXPECT_EQ(timer.callCount(), 0u);
}

TEST_F(ThrottledActionTest, WithoutATimerRequestsWaitForOne)
{
    CountingAction action(nullptr);
    action.trigger(100);
    tick(3);
    EXPECT_EQ(action.runs, 0);
    action.setMainTimer(&timer);
    tick();
    EXPECT_EQ(action.runs, 1);
}
