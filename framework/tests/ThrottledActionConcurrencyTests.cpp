/*
 * Runs requests on a second thread against a timer driven by the test thread. The action copies
 * the counter value at each run, so the final copy tells whether a run followed the last request.
 */
#include "framework/timer/ThrottledAction.h"
#include "platform/TimerDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class CountingAction : public Tamber::ThrottledAction
{
public:
    using ThrottledAction::ThrottledAction;
    void execute() override
    {
        runs.fetch_add(1);
        // Both accesses to value are relaxed, so seeing the newest one rests on the ordering that
        // trigger and the timer give.
        seen.store(value.load(std::memory_order_relaxed));
    }
    std::atomic<int> runs{0};
    std::atomic<int> value{0};
    std::atomic<int> seen{-1};
};

} // namespace

TEST(ThrottledActionConcurrency, RequestsFromAnotherThreadAreNeverLostAndTheLastValueIsSeen)
{
    Tamber::MainTimer timer{0, std::make_unique<Platform::ManualTimerDriver>()};
    auto& driver = static_cast<Platform::ManualTimerDriver&>(timer.driver());
    CountingAction action(&timer);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 1; i <= 20000; ++i)
        {
            action.value.store(i, std::memory_order_relaxed);
            action.trigger(0);
        }
        done.store(true);
    });
    while (!done.load())
        driver.tick();
    audio.join();
    // The last request may still be waiting when the loop ends.
    driver.tick();
    driver.tick();
    EXPECT_GE(action.runs.load(), 1);
    EXPECT_EQ(action.seen.load(), 20000) << "the run after the last request sees what it changed";
    EXPECT_FALSE(action.isPending());
}
