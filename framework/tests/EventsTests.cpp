/*
 * Checks the event type and the hub built on it. The first tests subscribe recording callbacks,
 * fire, and compare the order of calls, above all when a callback changes the subscriber list or
 * fires again during a fire. Subscriptions last as long as the returned membership objects, which
 * is why tests keep them in variables they do not otherwise use. The later tests post function
 * pointers through the hub and drain its queues by hand, switching the UI thread mark to choose
 * the path.
 */
#include "framework/events/Event.h"
#include "framework/events/LocalEvents.h"
#include "framework/events/ScopedCallbacksHolder.h"
#include "framework/queues/PicoeventRunnableAdaptor.h"
#include "framework/queues/RunnableQueues.h"
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using picoevents::Event;
using IntEvent = Event<int>;

struct Recorder
{
    std::vector<std::string> calls;
    std::function<void(int&)> named(const std::string& name)
    {
        return [this, name](int&) { calls.push_back(name); };
    }
};

TEST(Events, CallsSubscribersInOrderAndAtFrontSubscriptionsFirst)
{
    IntEvent event;
    Recorder recorder;
    auto a = event.subscribe(recorder.named("a"));
    auto b = event.subscribe(recorder.named("b"));
    // The second argument puts this subscriber ahead of those already present, so it runs first
    // although it came last.
    auto front = event.subscribe(recorder.named("front"), true);

    event.fire(1);

    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"front", "a", "b"}));
    EXPECT_EQ(event.count(), 3u);
}

TEST(Events, ACallbackThatUnsubscribesItselfDoesNotStopTheFire)
{
    IntEvent event;
    Recorder recorder;
    // Optional, so the callback can destroy its own membership while it is running.
    std::optional<IntEvent::ScopedCallbackID> self;
    self.emplace(event.subscribe([&](int&) {
        recorder.calls.push_back("self");
        self.reset();
    }));
    auto next = event.subscribe(recorder.named("next"));

    event.fire(1);
    event.fire(2);

    // The first fire still reaches "next" after "self" has gone; the second finds only "next".
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"self", "next", "next"}));
    EXPECT_EQ(event.count(), 1u);
}

TEST(Events, ACallbackThatUnsubscribesALaterSubscriberPreventsItsCall)
{
    IntEvent event;
    Recorder recorder;
    // Declared before the callback that captures it, and filled only once that callback is
    // subscribed.
    IntEvent::ScopedCallbackID later;
    auto first = event.subscribe([&](int&) {
        recorder.calls.push_back("first");
        later.unsubscribe();
    });
    later = event.subscribe(recorder.named("later"));
    auto last = event.subscribe(recorder.named("last"));

    event.fire(1);

    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"first", "last"}));
}

TEST(Events, ASubscriberAddedDuringTheFireBehindTheCursorIsCalledInTheSameFire)
{
    IntEvent event;
    Recorder recorder;
    std::vector<IntEvent::ScopedCallbackID> added;
    auto adder = event.subscribe([&](int&) {
        if (added.empty())
            added.push_back(event.subscribe(recorder.named("added")));
    });
    auto tail = event.subscribe(recorder.named("tail"));

    event.fire(1);

    // The new subscriber is appended after "tail", a place the running fire has not reached yet,
    // so this same fire calls it.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"tail", "added"}));
}

TEST(Events, ACallbackThatFiresTheSameEventAgainLetsTheOuterFireReachEveryLaterSubscriber)
{
    IntEvent event;
    Recorder recorder;
    auto first = event.subscribe([&](int& depth) {
        recorder.calls.push_back("first" + std::to_string(depth));
        // Only the outer fire starts another one; without this test the recursion would not end.
        if (depth == 1)
            event.fire(2);
    });
    auto second = event.subscribe([&](int& depth) { recorder.calls.push_back("second" + std::to_string(depth)); });
    auto third = event.subscribe([&](int& depth) { recorder.calls.push_back("third" + std::to_string(depth)); });

    event.fire(1);

    // The inner fire runs through all three subscribers with depth 2 before the outer one resumes
    // at "second" with its own argument, still 1.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"first1", "first2", "second2", "third2", "second1", "third1"}));
}

// While the inner fire runs, the outer one is due to continue at "second". The inner fire removes
// exactly that entry, so the outer position has to move on to "third"; otherwise it would refer to
// a removed subscriber. Hence "third1" follows without a "second1".
TEST(Events, AnInnerFireThatUnsubscribesTheOuterFiresNextSubscriberMovesTheOuterCursorToo)
{
    IntEvent event;
    Recorder recorder;
    IntEvent::ScopedCallbackID second;
    auto first = event.subscribe([&](int& depth) {
        recorder.calls.push_back("first" + std::to_string(depth));
        if (depth == 1)
            event.fire(2);
    });
    second = event.subscribe([&](int& depth) {
        recorder.calls.push_back("second" + std::to_string(depth));
        second.unsubscribe();
    });
    auto third = event.subscribe([&](int& depth) { recorder.calls.push_back("third" + std::to_string(depth)); });

    event.fire(1);

    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"first1", "first2", "second2", "third2", "third1"}));
}

TEST(Events, DestroyingAHolderEndsAllItsSubscriptions)
{
    Event<int, const std::string&> event;
    int calls = 0;
    {
        // Lives in an inner block so that it ends before the event, which can then be fired again
        // and counted.
        picoevents::ScopedCallbacksHolder holder;
        holder.subscribe(event, [&](int&, const std::string&) { ++calls; });
        holder.subscribe(
            event, [&](int&, const std::string&) { ++calls; }, true);
        event.fire(1, "x");
        EXPECT_EQ(calls, 2);
    }
    event.fire(2, "y");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(event.count(), 0u);
}

TEST(Events, ArgumentsReachCallbacksByReference)
{
    Event<std::string&> event;
    // The callback writes into the caller's own string, which lets a fire bring an answer back.
    auto id = event.subscribe([](std::string& answer) { answer = "/data/"; });
    std::string answer;
    event.fire(answer);
    EXPECT_EQ(answer, "/data/");
}

TEST(Events, ADisabledEventFiresNothing)
{
    IntEvent event;
    int calls = 0;
    auto id = event.subscribe([&](int&) { ++calls; });
    event.enabled = false;
    event.fire(1);
    event.enabled = true;
    event.fire(1);
    // The fire made while disabled is dropped, not kept for later, and the subscription survives
    // the pause.
    EXPECT_EQ(calls, 1);
}

TEST(Events, AnEmptyCallbackRaisesBadFunctionCallAndTheEventStillWorksAfterwards)
{
    IntEvent event;
    int calls = 0;
    auto empty = event.subscribe(IntEvent::Callback{});
    EXPECT_THROW(event.fire(1), std::bad_function_call);
    // The empty callback has to go first, since a further fire would throw on it again. The fire
    // below then shows that the exception left the event usable.
    empty.unsubscribe();
    auto counted = event.subscribe([&](int&) { ++calls; });
    event.fire(1);
    EXPECT_EQ(calls, 1);
}

TEST(Events, MovingAMembershipKeepsOneSubscriptionAndASecondUnsubscribeDoesNothing)
{
    IntEvent event;
    int calls = 0;
    auto id = event.subscribe([&](int&) { ++calls; });
    // The moved-from id must no longer own the subscription, or its destruction would end it a
    // second time.
    IntEvent::ScopedCallbackID moved = std::move(id);
    event.fire(1);
    moved.unsubscribe();
    moved.unsubscribe();
    event.fire(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(event.count(), 0u);
}

// An event that ends first has to detach its memberships, including one that was moved to another
// object after subscribing. Without that, the late unsubscribe would reach into a destroyed event.
TEST(Events, AMembershipThatOutlivesItsEventUnsubscribesFromNothing)
{
    // Observers of a list source often outlive it; their memberships end later.
    IntEvent::ScopedCallbackID kept;
    IntEvent::ScopedCallbackID moved;
    {
        IntEvent event;
        kept = event.subscribe([](int&) {});
        auto id = event.subscribe([](int&) {});
        moved = std::move(id);
        EXPECT_TRUE(kept.isSubscribed());
    }
    EXPECT_FALSE(kept.isSubscribed());
    EXPECT_FALSE(moved.isSubscribed());
    kept.unsubscribe();
}

TEST(Events, AnAdaptorFiresItsEventWithTheCapturedValue)
{
    Event<std::string&> event;
    std::string seen;
    auto id = event.subscribe([&](std::string& text) { seen = text; });
    std::string original = "preset";
    Tamber::PicoeventRunnableAdaptor<std::string&> adaptor(event, original);
    // Changed between construction and run: the adaptor keeps a copy even though the event's
    // argument type is a reference, so a later run does not depend on the caller's variable.
    original = "changed";
    adaptor.run();
    EXPECT_EQ(seen, "preset");
}

// The hub's posting as the VST face wires it up: UI calls run at once on the UI
// thread, audio calls always wait for the next block.
class LocalEventsPosting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::UiThread::setCurrent();
        events.setInstanceServices({nullptr, nullptr, &uiQueue, &audioQueue});
    }
    // Leaves no thread marked as the UI thread for the tests that follow.
    void TearDown() override { Platform::UiThread::reset(); }

    // The argument is read when the call runs, not when it is posted, so the posted value must
    // stay alive until the drain.
    static void record(void* userData, void* argument)
    {
        static_cast<std::vector<int>*>(userData)->push_back(*static_cast<int*>(argument));
    }

    // The queues are declared before the hub and so destroyed after it; the hub is given their
    // addresses.
    Tamber::UiRunnableQueue uiQueue{Tamber::runnableQueueCapacity};
    Tamber::AudioRunnableQueue audioQueue{Tamber::runnableQueueCapacity};
    Tamber::LocalEvents events;
    std::vector<int> calls;
};

TEST_F(LocalEventsPosting, PostToAudioThreadOnTheUiThreadWaitsForTheNextAudioDrain)
{
    int value = 7;
    events.postToAudioThread(&record, &calls, &value);
    // Being on the UI thread gives no shortcut here: the call runs only when the audio queue is
    // drained.
    EXPECT_TRUE(calls.empty());
    audioQueue.drain();
    EXPECT_EQ(calls, std::vector<int>{7});
}

TEST_F(LocalEventsPosting, PostToUiThreadOnTheUiThreadRunsBeforeItReturns)
{
    int value = 3;
    events.postToUiThread(&record, &calls, &value);
    EXPECT_EQ(calls, std::vector<int>{3});
    // The call ran directly and did not pass through the queue.
    EXPECT_TRUE(uiQueue.empty());
}

TEST_F(LocalEventsPosting, PostToUiThreadFromAnotherThreadRunsAtTheUiDrain)
{
    int value = 5;
    // A new thread does not carry the UI mark, so the call is queued. Joining before the checks
    // keeps calls from being used by two threads at once.
    std::thread([&] { events.postToUiThread(&record, &calls, &value); }).join();
    EXPECT_TRUE(calls.empty());
    uiQueue.drain();
    EXPECT_EQ(calls, std::vector<int>{5});
}

// One of three posts runs: the UI post made on the UI thread needs no queue. The audio post and
// the UI post made after the reset have nowhere to wait and are dropped without an error.
TEST(LocalEvents, PostsWithoutConnectedQueuesRunOnlyOnTheUiThread)
{
    Tamber::LocalEvents events;
    int runs = 0;
    // Captures nothing, so it converts to the plain function pointer a post takes; the counter
    // travels as user data.
    auto count = [](void* userData, void*) { ++*static_cast<int*>(userData); };
    Platform::UiThread::setCurrent();
    events.postToUiThread(count, &runs, nullptr);
    events.postToAudioThread(count, &runs, nullptr);
    Platform::UiThread::reset();
    events.postToUiThread(count, &runs, nullptr);
    EXPECT_EQ(runs, 1);
}

TEST(LocalEvents, TheHubStartsWithEnabledEmptyEventsAndAnEmptyUndoHistory)
{
    Tamber::LocalEvents events;
    EXPECT_TRUE(events.parameterDisplayChanged.enabled);
    EXPECT_FALSE(events.sendNoteOn.hasSubscribers());
    EXPECT_EQ(events.undoManager.count(), 0u);
    // Until the instance is connected, the plug-in and timer are null, and users of a bare hub
    // have to expect that.
    EXPECT_EQ(events.vstPlugin, nullptr);
    EXPECT_EQ(events.getMainTimer(), nullptr);
}

} // namespace
