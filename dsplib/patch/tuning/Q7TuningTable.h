#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    A microtuning as an instrument receives it (the data of a loaded ".scl" or ".tun"
    item, 648 bytes in host order). Scala: offsets[i] for degree i = 1..count is the
    degree's pitch in semitones above the root less i. AnaMark: offsets[n] is note n's
    pitch in semitones above 8.175799 Hz less n.
*/
struct Q7TuningTable
{
    std::int32_t count = 0; ///< scale degrees per period (0..127)
    std::int32_t reserved = 0;
    float offsets[128] = {}; ///< semitones
    char name[128] = {};     ///< terminated, at most 127 characters
};

static_assert(sizeof(Q7TuningTable) == 648, "the tuning table is a stored layout");

/** The table of a Scala scale file. Never fails: unusable lines are passed over. */
Q7TuningTable readScalaFile(const std::uint8_t* bytes, std::int32_t size) noexcept;

/** The table of an AnaMark tuning file. Never fails: unusable lines are passed over. */
Q7TuningTable readTunFile(const std::uint8_t* bytes, std::int32_t size) noexcept;

} // namespace Fenn::Q7M
