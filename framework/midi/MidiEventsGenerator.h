#pragma once

#include "framework/midi/IMidiEventsGenerator.h"
#include "framework/midi/LockFreePool.h"
#include "platform/vst2/Vst2Abi.h"

#include <atomic>
#include <cstdint>

namespace Tamber {

// A double-buffered producer of MIDI events: producers add events to the current
// list while the reader works through the list it took at the start of its block;
// each takeEvents swaps the two. Everything is allocated at construction.
//
// Each list owns its own half of the event pool, so events scheduled while a
// taken list is being read never reuse that list's records. One producer thread
// at a time and one reader thread: the producer holds a short flag while it
// appends, and the reader only tries it, so the audio thread never waits; when
// the producer is mid-append the swap is left for the next block.
class MidiEventsGenerator : public IMidiEventsGenerator
{
public:
    /** Two lists of at most capacity events each. */
    explicit MidiEventsGenerator(uint32_t capacity);
    ~MidiEventsGenerator() override;

    MidiEventsGenerator(const MidiEventsGenerator&) = delete;
    MidiEventsGenerator& operator=(const MidiEventsGenerator&) = delete;

    /**
     * Appends a real-time MIDI event to the current list; false (the event is lost)
     * when that list already holds capacity events.
     */
    bool scheduleEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, int deltaFrames) override;

    /** True while the current list holds events. */
    bool hasPendingEvents() override;

    /**
     * Hands out the list filled since the last call, valid until the next call, and
     * makes the other list, emptied, the current one. The reader's thread only.
     */
    VstEvents* takeEvents() noexcept;

    uint32_t getCapacity() const noexcept { return capacity; }

private:
    bool tryLock() noexcept;
    void lock() noexcept;
    void unlock() noexcept;

    uint32_t capacity;
    std::atomic<int32_t> currentList{0};
    LockFreePool<VstMidiEvent> pool;
    VstEvents* lists[2] = {nullptr, nullptr};
    std::atomic<bool> appending{false};
};

} // namespace Tamber
