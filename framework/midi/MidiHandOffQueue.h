#pragma once

#include "framework/midi/IMidiEventsGenerator.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Tamber {

// Hands MIDI made on other threads (the editor's keys and wheels, scripts) to the
// audio thread, which moves it into its own generator at the start of a block, so a
// generator has the audio thread as its one producer. A fixed ring allocated at
// construction: producers are serialised among themselves by a mutex that the
// reader never takes, so the audio thread never waits. A full ring refuses the event
// (it is lost, as with a full generator).
class MidiHandOffQueue : public IMidiEventsGenerator
{
public:
    /** Room for capacity events (at least 1). */
    explicit MidiHandOffQueue(uint32_t capacity);

    /** Appends an event (delta frames are dropped: it goes out with the next block); false when full. */
    bool scheduleEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, int deltaFrames) override;

    /** True while events wait. */
    bool hasPendingEvents() override;

    /**
     * Moves waiting events, oldest first, into target until it refuses one, which
     * stays first in the queue for the next call. The reader's thread only; never locks.
     * Answers the number moved.
     */
    uint32_t moveInto(IMidiEventsGenerator& target) noexcept;

private:
    using Message = std::array<uint8_t, 4>;

    uint32_t capacity_;
    std::unique_ptr<Message[]> ring_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
    std::mutex producers_;
};

} // namespace Tamber
