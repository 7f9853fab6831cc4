#pragma once

#include "framework/midi/IMidiEventsGenerator.h"
#include "platform/vst2/Vst2Abi.h"

#include <cstddef>
#include <vector>

namespace Tamber {

// A time-ordered ring of events that a MIDI player fills during its processing.
// The owner takes the events that fall due in the current block and then shifts
// the rest by the block length, so queued deltas stay relative to the next block.
// Audio thread only; the ring is allocated at construction.
class MidiEventsScheduler : public IMidiEventsGenerator
{
public:
    /** A ring for at least capacity events (rounded up to a power of two). */
    explicit MidiEventsScheduler(std::size_t capacity);

    /**
     * Inserts the event in delta order; events with equal deltas keep the order in
     * which they were scheduled. False when the ring is full.
     */
    bool scheduleEvent(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int deltaFrames) override;

    bool hasPendingEvents() override { return count != 0; }

    /** Whether an event is queued; event points at the first one (valid until the next change). */
    bool peekEvent(VstMidiEvent*& event) noexcept;

    /** Drops the first queued event. */
    void popEvent() noexcept;

    /** Moves every queued event frames earlier, not below 0. */
    void shiftEvents(int frames) noexcept;

    std::size_t getCapacity() const noexcept { return ring.size(); }
    std::size_t getNumEvents() const noexcept { return count; }

private:
    VstMidiEvent& at(std::size_t position) noexcept { return ring[(readIndex + position) & mask]; }

    std::vector<VstMidiEvent> ring;
    std::size_t mask = 0;
    std::size_t readIndex = 0;
    std::size_t count = 0;
};

} // namespace Tamber
