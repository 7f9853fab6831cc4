/*
 * Checks when deferred work runs: at once for a request on the UI thread, at the next timer tick
 * for one from elsewhere. A manual driver makes ticks explicit, and the tests switch the UI thread
 * mark on their single thread instead of starting others.
 */
#include "framework/timer/DeferredUiCall.h"
#include "platform/TimerDriver.h"
#include "platform/UiThread.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A timer on a manual driver; the test thread is the UI thread unless a test says otherwise.
class DeferredUiCallTest : public ::testing::Test
{
protected:
    void SetUp() override { Platform::UiThread::setCurrent(); }
    // Some tests clear the mark; it is set again before the timer member is destroyed.
    void TearDown() override { Platform::UiThread::setCurrent(); }

    void tick() { static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick(); }

    Tamber::MainTimer timer{0, std::make_unique<Platform::ManualTimerDriver>()};
    int runs = 0;
};

} // namespace

TEST_F(DeferredUiCallTest, ARequestOnTheUiThreadRunsBeforeItReturns)
{
    Tamber::DeferredUiCall call(&timer, [this] { ++runs; });
    call.request();
    call.request();
    EXPECT_EQ(runs, 2) << "every request on the UI thread is a run of its own";
    tick();
    EXPECT_EQ(runs, 2) << "nothing waits for the timer";
}

TEST_F(DeferredUiCallTest, RequestsFromAnotherThreadRunOnceAtTheNextTickWithoutAllocating)
{
    Tamber::DeferredUiCall call(&timer, [this] { ++runs; });
    Platform::UiThread::reset(); // the test thread stands for the audio thread
    TestSupport::AllocationCounter counter;
    // Ten requests before one tick merge into a single run. The counter is read before that tick,
    // so it covers only the requests.
    for (int i = 0; i < 10; ++i)
        call.request();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(runs, 0);
    tick();
    EXPECT_EQ(runs, 1);
    tick();
    // The second tick adds nothing, so the first one used up the pending request.
    EXPECT_EQ(runs, 1);
}

TEST_F(DeferredUiCallTest, ARunStillWaitingNeverReachesAnOwnerThatIsGone)
{
    bool ownerAlive = true;
    auto call = std::make_unique<Tamber::DeferredUiCall>(&timer, [&] {
        EXPECT_TRUE(ownerAlive);
        ++runs;
    });
    Platform::UiThread::reset();
    call->request();
    Platform::UiThread::setCurrent();
    ownerAlive = false;
    // Destroying the call with a request pending must cancel it, or the tick would run work on
    // captured state that is gone.
    call.reset();
    tick();
    EXPECT_EQ(runs, 0);
}

TEST_F(DeferredUiCallTest, WorkThatThrowsLeavesTheCallerAndTheNextRequestUnharmed)
{
    bool fail = true;
    Tamber::DeferredUiCall call(&timer, [&] {
        ++runs;
        if (fail)
            throw std::runtime_error("refused");
    });
    EXPECT_NO_THROW(call.request());
    fail = false;
    call.request();
    // Both runs count because the increment comes before the throw; the second shows that the
    // failure left no state blocking later requests.
    EXPECT_EQ(runs, 2);
}
