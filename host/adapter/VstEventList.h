#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace juce {

// The VST2 event list the host hands the engine with each block. Every record is as
// large as a system-exclusive event, so one record can carry either kind from block
// to block without being reallocated. The list grows by 32 records and keeps them
// until freeEvents; a system-exclusive copy lives until its record is reused or freed.
//
// Threads: filled and handed over on the audio thread; sized in prepareToPlay.
class VstEventList
{
public:
    VstEventList() = default;
    ~VstEventList();

    VstEventList(const VstEventList&) = delete;
    VstEventList& operator=(const VstEventList&) = delete;

    /** Empties the list; the records stay allocated for the next block. */
    void clear() noexcept;

    /** Makes room for at least numEvents events; allocates only when there is less. */
    void ensureSize(int numEvents);

    /**
     * Appends one message at a sample offset: up to four bytes as a MIDI event, longer
     * as a system-exclusive event with its own copy of the bytes.
     */
    void addEvent(const void* midiData, int numBytes, int sampleOffset);

    /** Frees every record and every system-exclusive copy. */
    void freeEvents() noexcept;

    /** The block handed to the engine with effProcessEvents. */
    VstEvents* getEvents() noexcept { return reinterpret_cast<VstEvents*>(block.get()); }

    /** Events in the list now. */
    int getNumEvents() const noexcept { return numEventsUsed; }

    /** Records allocated. */
    int getNumAllocated() const noexcept { return numEventsAllocated; }

    /** Records are added in steps of this many. */
    static constexpr int growthStep = 32;

private:
    VstMidiSysexEvent& record(int index) noexcept;
    static void releaseSysex(VstMidiSysexEvent& record) noexcept;

    HeapBlock<char, true> block;
    std::vector<std::unique_ptr<VstMidiSysexEvent[]>> recordChunks;
    int numEventsUsed = 0;
    int numEventsAllocated = 0;
};

} // namespace juce
