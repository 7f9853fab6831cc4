#pragma once

#include <cstdint>

namespace Fenn::Q7M::Midi {

/** The note orders of the arpeggiator. */
enum ArpMode : std::int32_t
{
    ArpAsPlayed = 0,
    ArpUp = 1,
    ArpDown = 2,
    ArpUpDown = 3,       ///< turning points not repeated
    ArpUpDownRepeat = 4, ///< turning points played twice
    ArpDownUp = 5,
    ArpDownUpRepeat = 6,
    ArpRandom = 7,
};

/** One key the arpeggiator holds (or keeps latched). */
struct ArpHeldNote
{
    std::int32_t key = 0;
    std::uint8_t velocity = 0;
    bool released = false;
    std::int64_t arrival = 0; ///< the arpeggiator's time when the key came in
};

/** Where a pattern stands: list index, direction and octave. */
struct ArpPosition
{
    std::int32_t index = 0;
    bool up = true;
    std::int32_t octave = 0;
};

} // namespace Fenn::Q7M::Midi
