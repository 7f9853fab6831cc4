#include "framework/midi/MidiEventsGenerator.h"
#include "framework/midi/MidiHandOffQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Two threads make MIDI for the host (the editor and a script timer) while the audio
// thread moves it into its generator and takes a list every block: the generator has
// one producer, and every event of each thread arrives once, whole and in its order.
TEST(MidiHandOffConcurrency, EveryEventOfEveryThreadArrivesOnceInOrder)
{
    constexpr int perThread = 4000;
    Tamber::MidiHandOffQueue queue(64);
    Tamber::MidiEventsGenerator generator(16);
    std::atomic<int> producersDone{0};

    auto produce = [&](uint8_t status) {
        for (int sequence = 0; sequence < perThread; ++sequence)
            while (!queue.scheduleEvent(status, static_cast<uint8_t>(sequence & 0x7F),
                                        static_cast<uint8_t>(sequence >> 7), 0, 0))
                std::this_thread::yield();
        ++producersDone;
    };
    std::thread editor(produce, uint8_t{0x90});
    std::thread script(produce, uint8_t{0xB0});

    int next[2] = {0, 0};
    bool ordered = true;
    for (;;)
    {
        const bool done = producersDone.load() == 2;
        queue.moveInto(generator);
        VstEvents* list = generator.takeEvents();
        VstEvent* const* entries = list->events; // numEvents of them, past the declared two
        for (int32_t i = 0; i < list->numEvents; ++i)
        {
            const auto* event = reinterpret_cast<VstMidiEvent*>(entries[i]);
            const int which = static_cast<uint8_t>(event->midiData[0]) == 0x90 ? 0 : 1;
            const int sequence = event->midiData[1] | (event->midiData[2] << 7);
            ordered = ordered && sequence == next[which];
            ++next[which];
        }
        if (done && !queue.hasPendingEvents() && list->numEvents == 0)
            break;
    }
    editor.join();
    script.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(next[0], perThread);
    EXPECT_EQ(next[1], perThread);
}

} // namespace
