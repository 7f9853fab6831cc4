#include "framework/midi/MidiEventsGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A UI thread sends notes to the host through the generator while the audio
// thread takes a list every block: every note must arrive once, whole, and in
// the order it was sent, whatever the interleaving.
TEST(MidiEventsGeneratorConcurrency, EveryEventArrivesOnceWholeAndInOrder)
{
    constexpr int total = 16000; // fits the 14 bits carried by two data bytes
    Tamber::MidiEventsGenerator generator(16);
    std::atomic<bool> producerDone{false};

    std::thread producer([&] {
        for (int sequence = 0; sequence < total; ++sequence)
        {
            const auto low = static_cast<uint8_t>(sequence & 0x7F);
            const auto high = static_cast<uint8_t>((sequence >> 7) & 0x7F);
            const auto check = static_cast<uint8_t>((low ^ high ^ 0x55) & 0x7F);
            // A full list refuses; the sender here waits for the reader to take it.
            while (!generator.scheduleEvent(0x90, low, high, check, sequence & 0xFF))
                std::this_thread::yield();
        }
        producerDone = true;
    });

    int expected = 0;
    int torn = 0;
    while (expected < total)
    {
        VstEvents* list = generator.takeEvents();
        VstEvent** slots = list->events;
        for (int i = 0; i < list->numEvents; ++i)
        {
            auto* event = reinterpret_cast<VstMidiEvent*>(slots[i]);
            const auto low = static_cast<uint8_t>(event->midiData[1]);
            const auto high = static_cast<uint8_t>(event->midiData[2]);
            const auto check = static_cast<uint8_t>(event->midiData[3]);
            if (check != ((low ^ high ^ 0x55) & 0x7F) || event->byteSize != 32)
                ++torn;
            const int sequence = low | (high << 7);
            ASSERT_EQ(sequence, expected) << "an event was lost, repeated or reordered";
            EXPECT_EQ(event->deltaFrames, sequence & 0xFF);
            ++expected;
        }
        if (list->numEvents == 0 && producerDone && !generator.hasPendingEvents())
            break;
    }
    producer.join();
    EXPECT_EQ(expected, total);
    EXPECT_EQ(torn, 0);
}

} // namespace
