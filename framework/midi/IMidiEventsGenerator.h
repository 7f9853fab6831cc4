#pragma once

#include <cstdint>

namespace Tamber {

// Something MIDI can be scheduled into: a player's time-ordered queue or the
// engine's double-buffered output lists.
class IMidiEventsGenerator
{
public:
    virtual ~IMidiEventsGenerator() = default;

    /** Queues a message at a frame of the block; false when there is no room (the event is lost). */
    virtual bool scheduleEvent(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int deltaFrames) = 0;

    /** True while events wait to be taken. */
    virtual bool hasPendingEvents() = 0;

    /** Schedules a note-on; false for a channel outside 0 … 15. Data bytes are kept to 7 bits. */
    bool scheduleNoteOn(int channel, int note, int velocity, int deltaFrames);

    /** Schedules a control change; false for a channel outside 0 … 15. Data bytes are kept to 7 bits. */
    bool scheduleControlChange(int channel, int controller, int value, int deltaFrames);

    /** Schedules a pitch bend of a normalised value, clamped to the 14-bit range; false for a bad channel. */
    bool schedulePitchBend(int channel, float value, int deltaFrames);
};

} // namespace Tamber
