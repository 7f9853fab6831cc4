#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsAggregator.h"
#include "framework/midi/MidiEventsProcessor.h"
#include "framework/midi/MidiEventsScheduler.h"
#include "framework/midi/MidiEventsSource.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Tamber::MidiEventsAggregator;
using Tamber::MidiEventsProcessor;
using Tamber::MidiEventsScheduler;
using Tamber::MidiEventsSource;

std::string fmtFloat(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Writes every typed call it receives as one line of text.
class RecordingProcessor : public MidiEventsProcessor
{
public:
    std::string log;
    float lastBend = -1.0f;

    void noteOn(int c, int n, int v) override { add("noteOn", c, n, v); }
    void noteOff(int c, int n, int v) override { add("noteOff", c, n, v); }
    void allNotesOff(int c) override { add("allNotesOff", c); }
    void programChange(int c, int p) override { add("programChange", c, p); }
    void modWheel(int c, float v) override { log += "modWheel " + std::to_string(c) + " " + fmtFloat(v) + ";"; }
    void sustain(int c, bool down) override { log += "sustain " + std::to_string(c) + (down ? " down;" : " up;"); }
    void volume(int c, float v) override { log += "volume " + std::to_string(c) + " " + fmtFloat(v) + ";"; }
    void pan(int c, float v) override { log += "pan " + std::to_string(c) + " " + fmtFloat(v) + ";"; }
    void pitchBend(int c, float v) override
    {
        lastBend = v;
        log += "pitchBend " + std::to_string(c) + ";";
    }
    void polyAftertouch(int c, int n, int p) override { add("polyAftertouch", c, n, p); }
    void channelAftertouch(int c, int p) override { add("channelAftertouch", c, p); }

private:
    void add(const char* name, int a, int b = -1, int c = -1)
    {
        log += name;
        for (int v : {a, b, c})
            if (v >= 0)
                log += " " + std::to_string(v);
        log += ";";
    }
};

// Processor --------------------------------------------------------------------------

TEST(MidiEventsProcessor, RawMessagesBecomeTypedCalls)
{
    struct Row
    {
        uint8_t message[3];
        const char* expected;
        const char* why;
    };
    const Row rows[] = {
        {{0x90, 60, 100}, "noteOn 0 60 100;", "note-on"},
        {{0x93, 60, 0}, "noteOff 3 60 0;", "a note-on with velocity 0 is a note-off with velocity 0"},
        {{0x8F, 61, 64}, "noteOff 15 61 64;", "note-off keeps its velocity"},
        {{0xA1, 60, 5}, "polyAftertouch 1 60 5;", "poly aftertouch"},
        {{0xC2, 7, 0}, "programChange 2 7;", "program change"},
        {{0xD0, 9, 0}, "channelAftertouch 0 9;", "channel pressure"},
        {{0xE4, 0, 0x40}, "pitchBend 4;", "pitch bend"},
        {{0xB0, 1, 127}, "modWheel 0 1;", "CC1 is the mod wheel"},
        {{0xB0, 7, 0}, "volume 0 0;", "CC7 is volume"},
        {{0xB5, 10, 127}, "pan 5 1;", "CC10 is pan"},
        {{0xB0, 64, 63}, "sustain 0 up;", "CC64 below 64 is pedal up"},
        {{0xB0, 64, 64}, "sustain 0 down;", "CC64 from 64 on is pedal down"},
        {{0xB0, 120, 0}, "allNotesOff 0;", "all sound off"},
        {{0xB0, 123, 0}, "allNotesOff 0;", "all notes off"},
        {{0xB0, 2, 3}, "", "other controllers are ignored"},
        {{0xF0, 1, 2}, "", "system messages are ignored"},
        {{0xFE, 0, 0}, "", "active sensing is ignored"},
        {{0x40, 60, 100}, "", "a data byte is no status"},
        {{0x90, 0xBC, 0xFF}, "noteOn 0 60 127;", "data bytes are kept to seven bits"},
    };
    for (const Row& row : rows)
    {
        RecordingProcessor processor;
        processor.processMidiMessage(row.message);
        EXPECT_EQ(processor.log, row.expected) << row.why;
    }
}

TEST(MidiEventsProcessor, PitchBendHitsItsEndsAndCentreExactly)
{
    struct Row
    {
        uint8_t lsb;
        uint8_t msb;
        float expected;
    };
    const Row rows[] = {{0x00, 0x40, 0.5f}, {0x7F, 0x7F, 1.0f}, {0x00, 0x00, 0.0f}, {0x00, 0x20, 0.25f}};
    for (const Row& row : rows)
    {
        RecordingProcessor processor;
        const uint8_t message[3] = {0xE0, row.lsb, row.msb};
        processor.processMidiMessage(message);
        EXPECT_EQ(processor.lastBend, row.expected) << int(row.msb) * 128 + row.lsb;
    }
}

TEST(MidiEventsProcessor, ControllersOnAChannelOutsideTheSixteenNeverReachReceivers)
{
    RecordingProcessor processor;
    for (int channel : {16, 255, -1})
    {
        processor.controlChange(channel, 64, 127);
        processor.controlChange(channel, 123, 0);
        processor.controlChange(channel, 1, 64);
    }
    EXPECT_EQ(processor.log, "");
    processor.controlChange(15, 64, 127);
    EXPECT_EQ(processor.log, "sustain 15 down;");
}

TEST(MidiEventsProcessor, PitchBendSentIsClampedToFourteenBits)
{
    struct Row
    {
        float value;
        int expected;
        const char* why;
    };
    const Row rows[] = {
        {0.0f, 0, "bottom"},
        {0.5f, 8192, "centre"},
        {1.0f, 16383, "top"},
        {-0.5f, 0, "below the range"},
        {1.5f, 16383, "above the range"},
        {std::numeric_limits<float>::infinity(), 16383, "infinity"},
        {-std::numeric_limits<float>::infinity(), 0, "minus infinity"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "not a number"},
        {1e30f, 16383, "beyond the integer range"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Tamber::pitchBendToMidi(row.value), row.expected) << row.why;
}

TEST(MidiEventsProcessor, MessagesScheduledThroughTheHelpersAreWellFormed)
{
    MidiEventsScheduler scheduler(16);
    EXPECT_TRUE(scheduler.schedulePitchBend(2, -3.0f, 0));
    EXPECT_TRUE(scheduler.schedulePitchBend(2, 7.0f, 1));
    EXPECT_TRUE(scheduler.scheduleNoteOn(15, 200, 300, 2));
    EXPECT_TRUE(scheduler.scheduleControlChange(0, 64, 127, 3));
    for (int channel : {16, 255, -1})
    {
        EXPECT_FALSE(scheduler.scheduleNoteOn(channel, 60, 100, 4)) << channel;
        EXPECT_FALSE(scheduler.scheduleControlChange(channel, 7, 100, 4)) << channel;
        EXPECT_FALSE(scheduler.schedulePitchBend(channel, 0.5f, 4)) << channel;
    }

    const std::vector<std::vector<int>> expected = {
        {0xE2, 0x00, 0x00}, {0xE2, 0x7F, 0x7F}, {0x9F, 200 & 0x7F, 300 & 0x7F}, {0xB0, 64, 127}};
    ASSERT_EQ(scheduler.getNumEvents(), expected.size());
    for (const auto& bytes : expected)
    {
        VstMidiEvent* event = nullptr;
        ASSERT_TRUE(scheduler.peekEvent(event));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(static_cast<uint8_t>(event->midiData[i]), bytes[i]);
        scheduler.popEvent();
    }
}

// Events and lists ---------------------------------------------------------------------

TEST(MidiEvents, AMadeEventIsARealtimeMidiRecordOfThirtyTwoBytes)
{
    VstMidiEvent event;
    std::memset(&event, 0xAB, sizeof event);
    Tamber::makeMidiEvent(event, 0x91, 64, 90, 0, 17);
    EXPECT_EQ(event.type, kVstMidiType);
    EXPECT_EQ(event.byteSize, 32);
    EXPECT_EQ(event.deltaFrames, 17);
    EXPECT_EQ(event.flags, kVstMidiEventIsRealtime);
    EXPECT_EQ(event.noteLength, 0);
    EXPECT_EQ(event.noteOffset, 0);
    EXPECT_EQ(static_cast<uint8_t>(event.midiData[0]), 0x91);
    EXPECT_EQ(event.midiData[3], 0);
    EXPECT_EQ(event.detune, 0);
    EXPECT_EQ(event.noteOffVelocity, 0);

    const uint8_t message[4] = {0x80, 1, 2, 3};
    Tamber::makeMidiEvent(event, message);
    EXPECT_EQ(event.deltaFrames, 0);
    EXPECT_EQ(event.midiData[3], 3);
}

TEST(MidiEvents, AnAllocatedListIsEmptyAndHoldsItsCapacity)
{
    VstEvents* events = Tamber::allocateVstEvents(300);
    EXPECT_EQ(events->numEvents, 0);
    VstEvent** slots = events->events;
    VstMidiEvent record{};
    for (int i = 0; i < 300; ++i)
        slots[i] = reinterpret_cast<VstEvent*>(&record);
    Tamber::freeVstEvents(events);
    Tamber::freeVstEvents(nullptr);
}

// Sources and the aggregator ---------------------------------------------------------

// Events at given deltas, tagged in their second byte so order can be checked.
class EventBlock
{
public:
    EventBlock(std::vector<int> deltas, int firstTag)
    {
        records.resize(deltas.size());
        for (std::size_t i = 0; i < deltas.size(); ++i)
        {
            Tamber::makeMidiEvent(records[i], 0x90, static_cast<uint8_t>(firstTag + static_cast<int>(i)), 100, 0,
                                  deltas[i]);
            pointers.push_back(reinterpret_cast<VstEvent*>(&records[i]));
        }
    }
    VstEvent** items() { return pointers.data(); }
    int64_t size() const { return static_cast<int64_t>(pointers.size()); }

    std::vector<VstMidiEvent> records;
    std::vector<VstEvent*> pointers;
};

int tagOf(VstEvent* event)
{
    return reinterpret_cast<VstMidiEvent*>(event)->midiData[1];
}

TEST(MidiEventsSource, ReadsItsBlockOnceAndCanBeRewound)
{
    EventBlock block({0, 5}, 1);
    MidiEventsSource source(block.items(), block.size(), false);
    EXPECT_EQ(source.getNumEvents(), 2);
    EXPECT_EQ(tagOf(source.next()), 1);
    EXPECT_EQ(tagOf(source.next()), 2);
    EXPECT_EQ(source.next(), nullptr);
    EXPECT_EQ(source.next(), nullptr);
    source.begin();
    EXPECT_EQ(tagOf(source.next()), 1);

    source.clear();
    EXPECT_EQ(source.getNumEvents(), 0);
    EXPECT_EQ(source.next(), nullptr);
}

TEST(MidiEventsSource, AnOwnedArrayIsFreedWithTheSource)
{
    auto* items = new VstEvent* [3] { nullptr, nullptr, nullptr };
    MidiEventsSource source(items, 3, true);
    MidiEventsSource moved(std::move(source));
    EXPECT_EQ(moved.getNumEvents(), 3);
    EXPECT_EQ(source.getNumEvents(), 0);
    // The address sanitizer reports a leak or a double free if ownership goes wrong.
}

TEST(MidiEventsAggregator, MergesSourcesByTimeAndPrefersTheLaterSourceOnTies)
{
    EventBlock host({0, 10, 30}, 1);
    EventBlock engine({0, 20, 30}, 11);
    MidiEventsAggregator aggregator;
    aggregator.getSource(aggregator.addSource()).assign(host.items(), host.size(), false);
    aggregator.getSource(aggregator.addSource()).assign(engine.items(), engine.size(), false);
    aggregator.addSource(); // an empty third source

    EXPECT_EQ(aggregator.getNumEvents(), 6);
    aggregator.begin();
    std::vector<int> order;
    while (VstEvent* event = aggregator.next())
        order.push_back(tagOf(event));
    EXPECT_EQ(order, (std::vector<int>{11, 1, 2, 12, 13, 3}));
    EXPECT_EQ(aggregator.next(), nullptr);

    aggregator.begin();
    EXPECT_EQ(tagOf(aggregator.next()), 11) << "begin rewinds every source";
}

TEST(MidiEventsAggregator, ReadingABlockAllocatesNothing)
{
    EventBlock host({0, 10}, 1);
    MidiEventsAggregator aggregator;
    aggregator.addSource();
    aggregator.addSource();
    TestSupport::AllocationCounter counter;
    aggregator.getSource(0).assign(host.items(), host.size(), false);
    aggregator.begin();
    while (aggregator.next() != nullptr)
    {
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

// Scheduler ---------------------------------------------------------------------------

std::vector<std::pair<int, int>> drain(MidiEventsScheduler& scheduler)
{
    std::vector<std::pair<int, int>> events; // (delta, tag)
    VstMidiEvent* event = nullptr;
    while (scheduler.peekEvent(event))
    {
        events.emplace_back(event->deltaFrames, event->midiData[1]);
        scheduler.popEvent();
    }
    return events;
}

TEST(MidiEventsScheduler, KeepsEventsInTimeOrderAndEqualTimesInSchedulingOrder)
{
    MidiEventsScheduler scheduler(8);
    int tag = 1;
    for (int delta : {10, 5, 5, 20})
        ASSERT_TRUE(scheduler.scheduleEvent(0x90, static_cast<uint8_t>(tag++), 100, 0, delta));
    EXPECT_TRUE(scheduler.hasPendingEvents());
    EXPECT_EQ(drain(scheduler), (std::vector<std::pair<int, int>>{{5, 2}, {5, 3}, {10, 1}, {20, 4}}));
    EXPECT_FALSE(scheduler.hasPendingEvents());
}

TEST(MidiEventsScheduler, OrderHoldsAcrossTheRingsWrapAround)
{
    MidiEventsScheduler scheduler(4);
    for (int round = 0; round < 3; ++round)
    {
        scheduler.scheduleEvent(0x90, 1, 1, 0, 40);
        scheduler.scheduleEvent(0x90, 2, 1, 0, 30);
        scheduler.scheduleEvent(0x90, 3, 1, 0, 35);
        VstMidiEvent* event = nullptr;
        ASSERT_TRUE(scheduler.peekEvent(event));
        scheduler.popEvent();
        scheduler.scheduleEvent(0x90, 4, 1, 0, 0);
        EXPECT_EQ(drain(scheduler), (std::vector<std::pair<int, int>>{{0, 4}, {35, 3}, {40, 1}})) << round;
    }
}

TEST(MidiEventsScheduler, ShiftingMovesEventsEarlierButNotBelowZero)
{
    MidiEventsScheduler scheduler(4);
    scheduler.scheduleEvent(0x90, 1, 1, 0, 30);
    scheduler.scheduleEvent(0x90, 2, 1, 0, 100);
    scheduler.shiftEvents(64);
    EXPECT_EQ(drain(scheduler), (std::vector<std::pair<int, int>>{{0, 1}, {36, 2}}));
}

TEST(MidiEventsScheduler, AFullRingRefusesTheNextEvent)
{
    MidiEventsScheduler scheduler(256);
    EXPECT_EQ(scheduler.getCapacity(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(scheduler.scheduleEvent(0x90, 1, 1, 0, 256 - i));
    EXPECT_FALSE(scheduler.scheduleEvent(0x90, 2, 1, 0, 0));
    EXPECT_EQ(scheduler.getNumEvents(), 256u);

    EXPECT_EQ(MidiEventsScheduler(100).getCapacity(), 128u) << "capacity is a power of two";
}

TEST(MidiEventsScheduler, SchedulingAndTakingAllocateNothing)
{
    MidiEventsScheduler scheduler(64);
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 64; ++i)
        scheduler.scheduleEvent(0x90, 1, 1, 0, (i * 37) % 50);
    scheduler.shiftEvents(10);
    VstMidiEvent* event = nullptr;
    while (scheduler.peekEvent(event))
        scheduler.popEvent();
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
