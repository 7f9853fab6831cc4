#include "framework/midi/MidiEventsGenerator.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Tamber::MidiEventsGenerator;

VstMidiEvent* midiAt(VstEvents* list, int index)
{
    VstEvent** slots = list->events;
    return reinterpret_cast<VstMidiEvent*>(slots[index]);
}

TEST(MidiEventsGenerator, AScheduledEventIsTakenAsARealtimeMidiEvent)
{
    MidiEventsGenerator generator(256);
    EXPECT_FALSE(generator.hasPendingEvents());
    ASSERT_TRUE(generator.scheduleEvent(0x90, 60, 100, 0, 0));
    EXPECT_TRUE(generator.hasPendingEvents());

    VstEvents* list = generator.takeEvents();
    ASSERT_EQ(list->numEvents, 1);
    VstMidiEvent* event = midiAt(list, 0);
    EXPECT_EQ(event->type, kVstMidiType);
    EXPECT_EQ(event->byteSize, 32);
    EXPECT_EQ(event->deltaFrames, 0);
    EXPECT_EQ(event->flags, kVstMidiEventIsRealtime);
    EXPECT_EQ(static_cast<uint8_t>(event->midiData[0]), 0x90);
    EXPECT_EQ(event->midiData[1], 60);
    EXPECT_EQ(event->midiData[2], 100);
    EXPECT_FALSE(generator.hasPendingEvents());
}

TEST(MidiEventsGenerator, TakingTwiceGivesTheFilledListThenAnEmptyOne)
{
    MidiEventsGenerator generator(4);
    generator.scheduleEvent(0xB0, 7, 100, 0, 0);
    generator.scheduleEvent(0xB0, 10, 64, 0, 0);
    EXPECT_EQ(generator.takeEvents()->numEvents, 2);
    EXPECT_EQ(generator.takeEvents()->numEvents, 0);
}

TEST(MidiEventsGenerator, AFullListRefusesUntilItIsTaken)
{
    MidiEventsGenerator generator(256);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(generator.scheduleEvent(0x90, 60, 1, 0, i));
    EXPECT_FALSE(generator.scheduleEvent(0x90, 61, 1, 0, 0)) << "the 257th event";

    EXPECT_EQ(generator.takeEvents()->numEvents, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(generator.scheduleEvent(0x90, 62, 1, 0, i)) << "the other list has room again";
    EXPECT_FALSE(generator.scheduleEvent(0x90, 63, 1, 0, 0));
}

// The reader sends a taken list to the host and feeds it to the engine during
// its block, while producers keep scheduling: the two lists must never share
// event records.
TEST(MidiEventsGenerator, ATakenListStaysIntactWhileTheNextOneFills)
{
    MidiEventsGenerator generator(256);
    for (int i = 0; i < 256; ++i)
        generator.scheduleEvent(0x90, static_cast<uint8_t>(i & 0x7F), 1, 0, i);
    VstEvents* taken = generator.takeEvents();

    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(generator.scheduleEvent(0x80, 99, 2, 0, 1000 + i));

    ASSERT_EQ(taken->numEvents, 256);
    std::set<VstEvent*> records;
    for (int i = 0; i < 256; ++i)
    {
        VstMidiEvent* event = midiAt(taken, i);
        records.insert(reinterpret_cast<VstEvent*>(event));
        EXPECT_EQ(static_cast<uint8_t>(event->midiData[0]), 0x90) << i;
        EXPECT_EQ(event->midiData[1], i & 0x7F) << i;
        EXPECT_EQ(event->deltaFrames, i) << i;
    }

    VstEvents* next = generator.takeEvents();
    ASSERT_EQ(next->numEvents, 256);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(records.count(reinterpret_cast<VstEvent*>(midiAt(next, i))), 0u) << i;
        EXPECT_EQ(midiAt(next, i)->deltaFrames, 1000 + i);
    }
}

TEST(MidiEventsGenerator, SchedulingAndTakingAllocateNothing)
{
    MidiEventsGenerator generator(256);
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 300; ++i)
            generator.scheduleEvent(0x90, 60, 100, 0, 0);
        generator.takeEvents();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
