#include "framework/midi/MidiEventsGenerator.h"
#include "framework/midi/MidiHandOffQueue.h"

#include <gtest/gtest.h>

namespace {

// The bytes of the events of a taken list, one note per entry.
std::vector<int> notesOf(VstEvents* list)
{
    std::vector<int> notes;
    VstEvent* const* entries = list->events; // numEvents of them, past the declared two
    for (int32_t i = 0; i < list->numEvents; ++i)
        notes.push_back(reinterpret_cast<VstMidiEvent*>(entries[i])->midiData[1]);
    return notes;
}

TEST(MidiHandOffQueue, EventsMoveInOrderAndWhatTheGeneratorRefusesWaitsForTheNextBlock)
{
    Tamber::MidiHandOffQueue queue(8);
    Tamber::MidiEventsGenerator generator(3);
    for (uint8_t note = 1; note <= 5; ++note)
        EXPECT_TRUE(queue.scheduleNoteOn(0, note, 100, 0));
    EXPECT_TRUE(queue.hasPendingEvents());

    EXPECT_EQ(queue.moveInto(generator), 3u);
    EXPECT_EQ(notesOf(generator.takeEvents()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.moveInto(generator), 2u);
    EXPECT_FALSE(queue.hasPendingEvents());
    EXPECT_EQ(notesOf(generator.takeEvents()), (std::vector<int>{4, 5}));
}

TEST(MidiHandOffQueue, AFullQueueRefusesUntilTheReaderTookSome)
{
    Tamber::MidiHandOffQueue queue(2);
    Tamber::MidiEventsGenerator generator(8);
    EXPECT_TRUE(queue.scheduleEvent(0x90, 1, 1, 0, 0));
    EXPECT_TRUE(queue.scheduleEvent(0x90, 2, 1, 0, 0));
    EXPECT_FALSE(queue.scheduleEvent(0x90, 3, 1, 0, 0));
    EXPECT_EQ(queue.moveInto(generator), 2u);
    EXPECT_TRUE(queue.scheduleEvent(0x90, 4, 1, 0, 0));
    EXPECT_EQ(queue.moveInto(generator), 1u);
    EXPECT_EQ(notesOf(generator.takeEvents()), (std::vector<int>{1, 2, 4}));
}

} // namespace
