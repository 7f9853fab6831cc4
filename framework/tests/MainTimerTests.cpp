#include "framework/timer/MainTimer.h"
#include "platform/TimerDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using Tamber::MainTimer;

// A timer on its own 100 ms manual driver; each tick advances its time by 100 ms.
class ManualMainTimer : public ::testing::Test
{
protected:
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick();
    }

    static MainTimer::Callback counting(int& runs, bool keep = true)
    {
        return [&runs, keep](void*&) {
            ++runs;
            return keep;
        };
    }

    MainTimer timer{0, std::make_unique<Platform::ManualTimerDriver>()};
};

TEST_F(ManualMainTimer, StartsItsDriverAtTheDefaultInterval)
{
    auto& driver = static_cast<Platform::ManualTimerDriver&>(timer.driver());
    EXPECT_TRUE(driver.isRunning());
    EXPECT_EQ(driver.intervalMs(), 100);
    EXPECT_EQ(timer.intervalMs(), 100u);
}

TEST_F(ManualMainTimer, CallsRunAtTheTicksTheirIntervalAllows)
{
    struct Row
    {
        unsigned intervalMs;
        std::vector<int> runsAfterEachTick;
        const char* why;
    };
    const Row rows[] = {
        {0, {1, 2, 3, 4, 5, 6}, "interval 0 runs at every tick"},
        {50, {1, 2, 3, 4, 5, 6}, "a shorter interval than the tick runs once per tick"},
        {100, {1, 2, 3, 4, 5, 6}, "one tick per interval"},
        {300, {0, 0, 1, 1, 1, 2}, "first run at the third tick after scheduling"},
        {250, {0, 0, 1, 1, 1, 2}, "due at 250 ms, seen at the 300 ms tick"},
    };
    for (const auto& row : rows)
    {
        int runs = 0;
        auto call = timer.scheduleCall(counting(runs), row.intervalMs, "row");
        for (std::size_t i = 0; i < row.runsAfterEachTick.size(); ++i)
        {
            tick();
            ASSERT_EQ(runs, row.runsAfterEachTick[i]) << row.why << ", tick " << i + 1;
        }
    }
}

TEST_F(ManualMainTimer, ACallbackAnsweringFalseRunsNoMoreAndItsHandleEmpties)
{
    int runs = 0;
    auto call = timer.scheduleCall(counting(runs, false), 0, "once");
    tick(3);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(call.isActive());
    EXPECT_EQ(timer.callCount(), 0u);
}

TEST_F(ManualMainTimer, ACallbackThatCancelsItselfIsFreedAtTheEndOfThePass)
{
    int runs = 0;
    MainTimer::CallID call;
    call = timer.scheduleCall(
        [&](void*&) {
            ++runs;
            call.cancel();
            EXPECT_EQ(timer.callCount(), 1u);
            return true;
        },
        0);
    tick(2);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(timer.callCount(), 0u);
}

TEST_F(ManualMainTimer, DestroyingOrMovingOverAHandleEndsItsCall)
{
    int first = 0;
    int second = 0;
    {
        auto call = timer.scheduleCall(counting(first), 0);
        tick();
    }
    auto call = timer.scheduleCall(counting(first), 0);
    call = timer.scheduleCall(counting(second), 0);
    tick();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    MainTimer::CallID moved = std::move(call);
    EXPECT_FALSE(call.isActive());
    tick();
    EXPECT_EQ(second, 2);
    moved.release();
    tick();
    EXPECT_EQ(second, 2);
}

TEST_F(ManualMainTimer, CancellingWithInvokeFirstRunsTheCallExactlyOnceMore)
{
    int runs = 0;
    auto call = timer.scheduleCall(counting(runs), 300);
    timer.cancelCall(call, true);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(call.isActive());
    tick(5);
    EXPECT_EQ(runs, 1);

    timer.cancelCall(call, true);
    EXPECT_EQ(runs, 1);
}

TEST_F(ManualMainTimer, ACallCancelledWithInvokeFirstMayScheduleAndCancelCalls)
{
    int followUps = 0;
    std::optional<MainTimer::CallID> followUp;
    MainTimer::CallID other = timer.scheduleCall([](void*&) { return true; }, 0);
    auto call = timer.scheduleCall(
        [&](void*&) {
            followUp.emplace(timer.scheduleCall(counting(followUps), 0, "follow-up"));
            timer.cancelCall(other, false);
            return true;
        },
        1000);

    timer.cancelCall(call, true);

    ASSERT_TRUE(followUp.has_value());
    EXPECT_FALSE(other.isActive());
    tick();
    EXPECT_EQ(followUps, 1);
}

TEST_F(ManualMainTimer, CancellingWithoutInvokeFirstDoesNotRunTheCall)
{
    int runs = 0;
    auto call = timer.scheduleCall(counting(runs), 0);
    timer.cancelCall(call, false);
    tick();
    EXPECT_EQ(runs, 0);
}

TEST_F(ManualMainTimer, CallsScheduledDuringAPassWaitForTheNextOne)
{
    int later = 0;
    std::optional<MainTimer::CallID> added;
    auto call = timer.scheduleCall(
        [&](void*&) {
            if (!added)
                added.emplace(timer.scheduleCall(counting(later), 0));
            return true;
        },
        0);
    tick();
    EXPECT_EQ(later, 0);
    tick();
    EXPECT_EQ(later, 1);
}

TEST_F(ManualMainTimer, AThrowingCallbackEndsThePassAndLaterCallsRunNextTime)
{
    int throws = 0;
    int after = 0;
    auto failing = timer.scheduleCall(
        [&](void*&) -> bool {
            if (++throws == 1)
                throw std::runtime_error("script error");
            return true;
        },
        0);
    auto next = timer.scheduleCall(counting(after), 0);
    tick();
    EXPECT_EQ(after, 0);
    tick();
    EXPECT_EQ(throws, 2);
    EXPECT_EQ(after, 1);
}

TEST_F(ManualMainTimer, ANestedPassOfAnotherTimerIsSkipped)
{
    MainTimer inner{0, std::make_unique<Platform::ManualTimerDriver>()};
    int innerRuns = 0;
    auto innerCall = inner.scheduleCall(counting(innerRuns), 0);
    auto outerCall = timer.scheduleCall(
        [&](void*&) {
            static_cast<Platform::ManualTimerDriver&>(inner.driver()).tick();
            return true;
        },
        0);
    tick();
    EXPECT_EQ(innerRuns, 0);
    static_cast<Platform::ManualTimerDriver&>(inner.driver()).tick();
    EXPECT_EQ(innerRuns, 1);
}

TEST_F(ManualMainTimer, UserDataReachesTheCallbackAndIntervalsCanChange)
{
    int data = 42;
    int seen = 0;
    int runs = 0;
    auto call = timer.scheduleCall(
        [&](void*& userData) {
            seen = *static_cast<int*>(userData);
            ++runs;
            return true;
        },
        1000, "data", &data);
    call.setInterval(0);
    tick();
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(runs, 1);
}

TEST_F(ManualMainTimer, MemberFunctionsCanBeScheduled)
{
    struct Idle
    {
        int runs = 0;
        bool onIdle(void*&)
        {
            ++runs;
            return true;
        }
    } idle;
    auto call = timer.scheduleCall(&idle, &Idle::onIdle, 50, "idle");
    tick(2);
    EXPECT_EQ(idle.runs, 2);
}

TEST(MainTimer, AHandleThatOutlivesItsTimerIsEmptied)
{
    MainTimer::CallID call;
    {
        MainTimer timer{0, std::make_unique<Platform::ManualTimerDriver>()};
        call = timer.scheduleCall([](void*&) { return true; }, 0);
    }
    EXPECT_FALSE(call.isActive());
}

TEST(MainTimer, ATimerWithoutADriverTakesOneFromThePlatform)
{
    MainTimer timer;
    EXPECT_TRUE(timer.driver().isRunning());
}

} // namespace
