/*
 * Runs a module's control blocks on a second thread while the test's own thread edits the module
 * or ticks the timer. The race helper starts the thread, runs the edits, waits for enough blocks
 * and joins, so the checks after it read the module with no other thread running. The fixture
 * lends its timer and queue to the hub for the length of each test.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "framework/queues/GlobalEventsQueue.h"
#include "modules/modulators/ZntFreedrawCurve.h"
#include "modules/modulators/ZntModulationMatrixSlot.h"
#include "platform/TimerDriver.h"

#include <atomic>
#include <thread>

using Znt::ZntFreedrawCurve;
using Znt::ZntModulationMatrixSlot;

namespace {

// The family's fixture with a main timer on a manual driver that the UI thread (the
// test's thread) ticks, while a second thread stands for the audio thread.
class ModulatorsConcurrencyTest : public ModulatorTests::ModulatorFixture
{
protected:
    void SetUp() override
    {
        ModulatorFixture::SetUp();
        // The hub receives plain pointers to members of this fixture, so they have to be taken
        // back before the fixture goes.
        hub.setInstanceServices({&timer, &queue, nullptr, nullptr});
    }

    void TearDown() override
    {
        // The base tears down while the services are still in place. Only then does the hub forget
        // them, before the timer and the queue are destroyed.
        ModulatorFixture::TearDown();
        hub.setInstanceServices({});
    }

    /** Runs audio (one block) on its own thread until ui has run; then at least 50 blocks have run. */
    template <class Audio, class Ui>
    static void race(Audio&& audio, Ui&& ui)
    {
        std::atomic<bool> done{false};
        std::atomic<int> blocks{0};
        std::thread audioThread([&] {
            while (!done.load())
            {
                audio(blocks.load());
                blocks.fetch_add(1);
            }
        });
        ui();
        // Blocks run during ui count too. A ui that finishes before the thread has really started
        // still leaves 50 blocks to wait for.
        while (blocks.load() < 50)
            std::this_thread::yield();
        done.store(true);
        // The thread uses done, blocks and the caller's lambda by reference, so it must end before
        // this function returns.
        audioThread.join();
    }

    // The cast holds because the timer below is built with a manual driver.
    void tickTimer() { static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick(); }

    // Declared before the queue, which takes its address, and therefore destroyed after it.
    Tamber::MainTimer timer{100, std::make_unique<Platform::ManualTimerDriver>()};
    Tamber::GlobalEventsQueue queue{&timer};
};

} // namespace

TEST_F(ModulatorsConcurrencyTest, TheCurveIsEditedAndItsPlayheadPlacedWhileTheAudioThreadPlaysIt)
{
    auto curve = make<ZntFreedrawCurve>("Curve", 1);
    race(
        [&](int block) {
            // The loop value alternates between blocks, so each one has a parameter change to
            // deliver while the curve is being edited.
            curve->setParameter(ZntFreedrawCurve::Loop, block % 2 == 0 ? 0.7f : 1.0f);
            curve->controlBlockTick();
        },
        [&] {
            for (int i = 0; i < 200; ++i)
            {
                curve->setPlayhead(static_cast<float>(i % 10) / 10.0f);
                curve->drawStart(0.1f, 0.5f);
                curve->drawMove(0.9f, 0.2f);
                // The whole curve is replaced ten times among the 200 strokes.
                if (i % 20 == 0)
                    curve->surpriseMe();
                EXPECT_GE(curve->getPlayhead(), 0.0f);
            }
        });
    const float value = curve->getModulatorOutput(0);
    // A NaN fails both comparisons, so it fails the test as well.
    EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << value;
}

TEST_F(ModulatorsConcurrencyTest, SlotChangesFromTheAudioThreadReachTheLinkOnTheUiThread)
{
    answerLinkRequests();
    auto modulator = make<KindTests::ValueModulator>("M1", 1);
    auto target = make<KindTests::ProbeFilter>("F", 1);
    // This is the only link made here. The final count of one shows that the slot added none.
    modulator->addModulationLink(target.get(), 5, 0);
    auto slot = make<ZntModulationMatrixSlot>("Slot");
    race(
        [&](int block) {
            slot->setParameter(ZntModulationMatrixSlot::Amount, static_cast<float>(block % 100) / 100.0f);
            slot->setParameter(ZntModulationMatrixSlot::Source, static_cast<float>(block % 2));
            slot->controlBlockTick();
        },
        [&] {
            for (int i = 0; i < 100; ++i)
                tickTimer();
        });
    // The audio thread may have posted a request after the last concurrent tick. With that thread
    // joined, one more tick takes it.
    tickTimer();
    EXPECT_FALSE(slot->getLinkWork().isPending()) << "every request was taken by a tick";
    EXPECT_EQ(modulator->getNumLinks(), 1u) << "no configuration: the slot never links";
}
