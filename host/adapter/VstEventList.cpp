/*
 * Builds the VST2 event block handed to an engine: a header and pointer table in one allocation,
 * pointing into records kept in separate chunks. addEvent makes room, then fills the next record;
 * clear resets the counts and leaves the records for reuse. A record's type tells whether it may
 * own a system-exclusive copy, so the copy is released before the record is filled anew. Growing
 * replaces the block, so a pointer taken from getEvents earlier goes stale.
 */
#include "host/adapter/VstEventList.h"

#include <cstring>

namespace juce {

namespace {

constexpr size_t headerBytes = offsetof(VstEvents, events);

// The ABI declares the pointer table with two entries and the block holds as many as
// were allocated: it is indexed from its first entry, never as the declared array.
VstEvent** eventSlots(VstEvents& events) noexcept
{
    return &events.events[0];
}

void makeMidiRecord(VstMidiSysexEvent& record) noexcept
{
    std::memset(&record, 0, sizeof(record));
    record.type = kVstMidiType;
    record.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
}

} // namespace

VstEventList::~VstEventList()
{
    freeEvents();
}

void VstEventList::clear() noexcept
{
    numEventsUsed = 0;
    if (block != nullptr)
        getEvents()->numEvents = 0;
}

VstMidiSysexEvent& VstEventList::record(int index) noexcept
{
    return reinterpret_cast<VstMidiSysexEvent&>(*eventSlots(*getEvents())[index]);
}

void VstEventList::ensureSize(int numEvents)
{
    if (numEvents <= numEventsAllocated)
        return;

    // The result lies above the request, in whole steps: 1 gives 32, 32 gives 64 and 33 gives 64.
    const int newSize = (numEvents + growthStep) / growthStep * growthStep;
    const int added = newSize - numEventsAllocated;
    auto chunk = std::make_unique<VstMidiSysexEvent[]>(static_cast<size_t>(added));
    for (int i = 0; i < added; ++i)
        makeMidiRecord(chunk[static_cast<size_t>(i)]);

    // The pointer table must stay one block, so it is copied into a larger one.
    const size_t tableBytes =
        std::max(sizeof(VstEvents), headerBytes + sizeof(VstEvent*) * static_cast<size_t>(newSize));
    HeapBlock<char, true> newBlock(tableBytes, true);
    auto* newEvents = reinterpret_cast<VstEvents*>(newBlock.get());
    if (block != nullptr)
        std::memcpy(newBlock.get(), block.get(),
                    headerBytes + sizeof(VstEvent*) * static_cast<size_t>(numEventsAllocated));
    VstEvent** slots = eventSlots(*newEvents);
    // Handing the chunk to recordChunks moves its ownership and not the records, so these
    // addresses stay good.
    for (int i = 0; i < added; ++i)
        slots[numEventsAllocated + i] = reinterpret_cast<VstEvent*>(&chunk[static_cast<size_t>(i)]);

    // The old table is freed with newBlock when this method returns, after its pointers were
    // copied.
    block.swapWith(newBlock);
    recordChunks.push_back(std::move(chunk));
    numEventsAllocated = newSize;
    getEvents()->numEvents = numEventsUsed;
}

void VstEventList::releaseSysex(VstMidiSysexEvent& record) noexcept
{
    if (record.type == kVstSysExType)
    {
        delete[] record.sysexDump;
        // Null makes a second release harmless, as the type still says system-exclusive.
        record.sysexDump = nullptr;
    }
}

void VstEventList::addEvent(const void* midiData, int numBytes, int sampleOffset)
{
    jassert(midiData != nullptr && numBytes > 0);
    // Room comes first: growing may replace the block that record and getEvents read.
    ensureSize(numEventsUsed + 1);
    VstMidiSysexEvent& target = record(numEventsUsed);
    ++numEventsUsed;
    getEvents()->numEvents = numEventsUsed;

    if (numBytes <= 4)
    {
        // The two kinds lay out their fields differently, so a former system-exclusive record is
        // freed and reset whole.
        if (target.type == kVstSysExType)
        {
            releaseSysex(target);
            makeMidiRecord(target);
        }
        auto& midi = reinterpret_cast<VstMidiEvent&>(target);
        midi.deltaFrames = sampleOffset;
        // A three-byte message thus leaves the fourth byte zero, not a leftover from the record's
        // last use.
        std::memset(midi.midiData, 0, sizeof(midi.midiData));
        std::memcpy(midi.midiData, midiData, static_cast<size_t>(numBytes));
        return;
    }

    releaseSysex(target);
    auto* copy = new char[static_cast<size_t>(numBytes)];
    std::memcpy(copy, midiData, static_cast<size_t>(numBytes));
    target.type = kVstSysExType;
    target.byteSize = static_cast<int32_t>(sizeof(VstMidiSysexEvent));
    target.deltaFrames = sampleOffset;
    target.flags = 0;
    target.dumpBytes = numBytes;
    target.resvd1 = 0;
    target.sysexDump = copy;
    target.resvd2 = 0;
}

void VstEventList::freeEvents() noexcept
{
    // Walks the allocated records and not just the used ones, since a cleared list may still own
    // copies.
    for (int i = 0; i < numEventsAllocated; ++i)
        releaseSysex(record(i));
    recordChunks.clear();
    block.free();
    numEventsUsed = 0;
    numEventsAllocated = 0;
}

} // namespace juce
