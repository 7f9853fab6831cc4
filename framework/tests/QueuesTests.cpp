#include "framework/events/Event.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "framework/queues/RunnableQueues.h"
#include "framework/timer/MainTimer.h"
#include "platform/TimerDriver.h"
#include "platform/UiThread.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/UiThreadTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tamber::AudioRunnableQueue;
using Tamber::runnableQueueCapacity;
using Tamber::UiRunnableQueue;

void recordArgument(void* userData, void* argument)
{
    static_cast<std::vector<std::uintptr_t>*>(userData)->push_back(reinterpret_cast<std::uintptr_t>(argument));
}

void* asArgument(std::uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

using UiThreadScope = TestSupport::UiThreadTest;

// ---- the simple call queues ----------------------------------------------------

TEST(SimpleQueues, PostingMoreThanAFullRingKeepsTheNewestCapacityMinusOneCalls)
{
    AudioRunnableQueue queue(runnableQueueCapacity);
    std::vector<std::uintptr_t> ran;
    for (std::uintptr_t i = 0; i < runnableQueueCapacity; ++i)
        queue.post(&recordArgument, &ran, asArgument(i));

    queue.drain();

    ASSERT_EQ(ran.size(), runnableQueueCapacity - 1);
    EXPECT_EQ(ran.front(), 1u);
    EXPECT_EQ(ran.back(), runnableQueueCapacity - 1);
    for (std::size_t i = 1; i < ran.size(); ++i)
        ASSERT_EQ(ran[i], ran[i - 1] + 1);
}

TEST(SimpleQueues, ARingOverrunManyTimesStillKeepsTheNewestInOrder)
{
    AudioRunnableQueue queue(8);
    std::vector<std::uintptr_t> ran;
    for (std::uintptr_t i = 0; i < 100; ++i)
        queue.post(&recordArgument, &ran, asArgument(i));
    queue.drain();
    EXPECT_EQ(ran, (std::vector<std::uintptr_t>{93, 94, 95, 96, 97, 98, 99}));

    queue.post(&recordArgument, &ran, asArgument(100));
    queue.drain();
    EXPECT_EQ(ran.back(), 100u);
    EXPECT_EQ(ran.size(), 8u);
}

TEST_F(UiThreadScope, TheAudioQueueDefersAPostFromTheUiThreadToTheNextDrain)
{
    AudioRunnableQueue queue(16);
    std::vector<std::uintptr_t> ran;
    queue.post(&recordArgument, &ran, asArgument(1));
    EXPECT_TRUE(ran.empty());
    queue.drain();
    EXPECT_EQ(ran, std::vector<std::uintptr_t>{1});
}

TEST_F(UiThreadScope, TheUiQueueRunsAPostOnTheUiThreadAtOnceAndDefersOthers)
{
    UiRunnableQueue queue(16);
    std::vector<std::uintptr_t> ran;
    queue.post(&recordArgument, &ran, asArgument(1));
    EXPECT_EQ(ran, std::vector<std::uintptr_t>{1});

    std::thread([&] { queue.post(&recordArgument, &ran, asArgument(2)); }).join();
    EXPECT_EQ(ran.size(), 1u);
    queue.drain();
    EXPECT_EQ(ran, (std::vector<std::uintptr_t>{1, 2}));
}

TEST(SimpleQueues, AThrowingCallDoesNotStopTheDrainAndNullCallsAreSkipped)
{
    AudioRunnableQueue queue(16);
    std::vector<std::uintptr_t> ran;
    queue.post(&recordArgument, &ran, asArgument(1));
    queue.post([](void*, void*) { throw std::runtime_error("broken call"); }, nullptr, nullptr);
    queue.post(nullptr, &ran, asArgument(99));
    queue.post(&recordArgument, &ran, asArgument(2));

    EXPECT_TRUE(queue.drain());
    EXPECT_EQ(ran, (std::vector<std::uintptr_t>{1, 2}));
    EXPECT_TRUE(queue.empty());
}

TEST(SimpleQueues, ADisabledQueueKeepsItsCallsUntilEnabled)
{
    AudioRunnableQueue queue(16);
    std::vector<std::uintptr_t> ran;
    queue.post(&recordArgument, &ran, asArgument(1));
    queue.queue().setDisabled(true);
    queue.drain();
    EXPECT_TRUE(ran.empty());
    queue.queue().setDisabled(false);
    queue.drain();
    EXPECT_EQ(ran.size(), 1u);
}

TEST(SimpleQueues, PostingAndDrainingAllocateNothing)
{
    AudioRunnableQueue queue(runnableQueueCapacity);
    int runs = 0;
    auto count = [](void* userData, void*) { ++*static_cast<int*>(userData); };

    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 20000; ++i)
        queue.post(count, &runs, nullptr);
    queue.drain();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(runs, static_cast<int>(runnableQueueCapacity) - 1);
}

// ---- the runnable ring -----------------------------------------------------------

TEST(MultipleWritersQueue, HoldsCapacityMinusOneEntriesInOrder)
{
    Tamber::MultipleWritersQueue<int> queue(4);
    for (int i = 0; i < 3; ++i)
        queue.push(i);
    int value = -1;
    for (int expected = 0; expected < 3; ++expected)
    {
        ASSERT_TRUE(queue.pop(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(queue.pop(value));
}

TEST(MultipleWritersQueue, AWriterFacingAFullRingWaitsForTheReaderInsteadOfDropping)
{
    Tamber::MultipleWritersQueue<int> queue(4);
    for (int i = 0; i < 3; ++i)
        queue.push(i);
    std::atomic<bool> pushed{false};
    std::thread writer([&] {
        queue.push(3);
        pushed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed.load());

    std::vector<int> seen;
    int value = 0;
    while (seen.size() < 4)
        if (queue.pop(value))
            seen.push_back(value);
    writer.join();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

// ---- the global events queue ---------------------------------------------------

class GlobalEvents : public UiThreadScope
{
protected:
    void tick() { static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick(); }

    Tamber::MainTimer timer{100, std::make_unique<Platform::ManualTimerDriver>()};
    Tamber::GlobalEventsQueue queue{&timer};
    picoevents::Event<float> tempo;
    std::vector<float> seen;
};

TEST_F(GlobalEvents, AnEventWithoutSubscribersPostsNothing)
{
    queue.postEvent(tempo, 120.0f, true);
    EXPECT_TRUE(queue.runnableQueue().empty());
}

TEST_F(GlobalEvents, OnTheUiThreadAnEventFiresAtOnceUnlessForced)
{
    auto id = tempo.subscribe([&](float& bpm) { seen.push_back(bpm); });
    queue.postEvent(tempo, 120.0f);
    EXPECT_EQ(seen, std::vector<float>{120.0f});

    queue.postEvent(tempo, 90.0f, true);
    EXPECT_EQ(seen.size(), 1u);
    tick();
    EXPECT_EQ(seen, (std::vector<float>{120.0f, 90.0f}));
}

TEST_F(GlobalEvents, AnEventPostedFromAnotherThreadFiresOnTheUiThreadAtTheNextTick)
{
    std::thread::id firedOn;
    auto id = tempo.subscribe([&](float& bpm) {
        seen.push_back(bpm);
        firedOn = std::this_thread::get_id();
    });
    std::thread([&] { queue.postEvent(tempo, 140.0f); }).join();
    EXPECT_TRUE(seen.empty());
    tick();
    EXPECT_EQ(seen, std::vector<float>{140.0f});
    EXPECT_EQ(firedOn, std::this_thread::get_id());
}

TEST_F(GlobalEvents, AThrowingRunnableDoesNotStopTheDrain)
{
    struct Throwing : Tamber::Runnable
    {
        void run() override { throw std::runtime_error("listener failed"); }
    };
    auto id = tempo.subscribe([&](float& bpm) { seen.push_back(bpm); });
    queue.post(new Throwing);
    queue.postEvent(tempo, 100.0f, true);
    EXPECT_TRUE(queue.drain());
    EXPECT_EQ(seen, std::vector<float>{100.0f});
}

TEST_F(GlobalEvents, StringEventsCarryACopyOfTheirText)
{
    picoevents::Event<const std::string&> loaded;
    std::string text;
    auto id = loaded.subscribe([&](const std::string& uid) { text = uid; });
    std::string uid = "osc1";
    queue.postEvent(loaded, uid, true);
    uid = "gone";
    tick();
    EXPECT_EQ(text, "osc1");
}

TEST_F(GlobalEvents, RestartingReplacesTheDrainCallInsteadOfAddingOne)
{
    queue.start();
    queue.start();
    timer.purgeCancelledCalls();
    EXPECT_EQ(timer.callCount(), 1u);
}

TEST_F(GlobalEvents, RunnablesStillQueuedAtDestructionAreFreedWithoutRunning)
{
    int runs = 0;
    struct Counting : Tamber::Runnable
    {
        explicit Counting(int& r) : runs(r) {}
        void run() override { ++runs; }
        int& runs;
    };
    {
        Tamber::GlobalEventsQueue local(&timer);
        local.post(new Counting(runs));
    }
    tick();
    EXPECT_EQ(runs, 0);
}

} // namespace
