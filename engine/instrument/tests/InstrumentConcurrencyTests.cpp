/*
 * Uses the instrument from two threads at once, with the test thread in the role of the UI thread.
 * One test removes soloed layers under a running render loop; the other saves the state from a
 * foreign thread and then from the UI thread, and counts the events raised by each.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsSource.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "framework/timer/MainTimer.h"
#include "platform/TimerDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace InstrumentTests;
using Znt::ZntLayer;

namespace {

class InstrumentConcurrencyTest : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, because the instrument is built there.
        primaryInstrument = true;
        InstrumentFixture::SetUp();
    }
};

} // namespace

// The audio thread renders the exclusive solo layer while the UI thread deletes it:
// the solo pointer is taken away, and its readers awaited, before the layer goes.
TEST_F(InstrumentConcurrencyTest, DeletingTheSoloLayerWhileAnotherThreadRendersItIsClean)
{
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float* outputs[2] = {left.data(), right.data()};
        VstMidiEvent note{};
        VstEvent* pointer = reinterpret_cast<VstEvent*>(&note);
        while (running.load())
        {
            // The count rises as a block begins, not when it ends; the wait in the main loop
            // depends on this.
            const int count = blocks.fetch_add(1);
            Tamber::makeMidiEvent(note, count % 2 == 0 ? 0x90 : 0x80, static_cast<std::uint8_t>(60 + count % 12), 100,
                                  0, 5);
            Tamber::MidiEventsSource source(&pointer, 1, false);
            instrument->processReplacing(&source, nullptr, outputs, 64);
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        const std::string uid = "Solo" + std::to_string(round);
        ZntLayer* layer = makeSoundingLayer(uid);
        layer->setParameter(ZntLayer::Solo, 1.0f);
        // Read after Solo is set. When the count has grown by four, at least three whole blocks
        // have been rendered with the solo layer, and a fourth may still be running when the
        // removal is fired.
        const int seen = blocks.load();
        while (blocks.load() < seen + 4)
            std::this_thread::yield();
        hub.removeModuleRequested.fire(uid);
        // The listeners run inside fire, so the layer has already left when these checks are made.
        EXPECT_EQ(instrument->getSoloLayer(), nullptr);
        EXPECT_EQ(instrument->getLayers().size(), 0u);
    }
    running.store(false);
    // The thread uses the instrument, so it has to end before the fixture tears that down.
    audio.join();
}

// A host that saves its project from a thread of its own gets the state, and the UI
// thread's queued work stays for the UI thread.
TEST_F(InstrumentConcurrencyTest, SavingStateOffTheUiThreadRunsNoneOfTheUiThreadsWork)
{
    Tamber::MainTimer timer(100, std::make_unique<Platform::ManualTimerDriver>());
    Tamber::GlobalEventsQueue queue(&timer);
    hub.setInstanceServices({&timer, &queue, nullptr, nullptr});
    picojson::value empty = parse(R"({"path":"@ZntInstrument","uid":"Instrument"})");
    ASSERT_TRUE(instrument->setState(empty));
    makeSoundingLayer("L");
    int updates = 0;
    int transfers = 0;
    auto updated = hub.instrumentUpdated.subscribe([&](Znt::ZntInstrument*) { ++updates; });
    auto transfer = hub.stateTransfer.subscribe([&](bool) { ++transfers; });
    // Posted and not fired: the event stays in the queue until the UI thread runs it.
    queue.postEvent(hub.instrumentUpdated, instrument.get(), true);

    bool wroteLayers = false;
    std::thread host([&] {
        picojson::value out{picojson::object{}};
        instrument->getState(out);
        wroteLayers = out.contains("layers") && out.get("layers").get<picojson::array>().size() == 1;
    });
    // After the join, wroteLayers and both counters can be read without atomics.
    host.join();
    EXPECT_TRUE(wroteLayers);
    EXPECT_EQ(updates, 0) << "the queued event waits for the UI thread";
    EXPECT_EQ(transfers, 0);

    picojson::value out{picojson::object{}};
    instrument->getState(out);
    EXPECT_EQ(updates, 1) << "on the UI thread the queue runs first";
    // One save on the UI thread raises stateTransfer twice; the save from the host thread raised
    // none.
    EXPECT_EQ(transfers, 2);
    // The timer and the queue are locals while the hub belongs to the fixture, so the hub must let
    // go of their addresses before they are destroyed.
    hub.setInstanceServices({});
}
