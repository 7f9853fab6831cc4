#pragma once

#include <algorithm>
#include <cstdint>

namespace Fenn::Q7M {

/** The items of the tempo-synced LFO rate menu, slowest first. */
inline constexpr const char* syncDivisionNames = "8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16";

inline constexpr int numSyncDivisions = 16;

/** LFO cycles per beat of each item of syncDivisionNames. */
inline constexpr double syncDivisionCyclesPerBeat[numSyncDivisions] = {
    0.125, 1.0 / 6.0, 0.2, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0,
    0.75,  1.0,       4.0 / 3.0, 1.5, 2.0, 8.0 / 3.0, 3.0, 4.0};

/** The cycles per beat of a menu index, held to the menu. */
inline double syncDivisionCycles(std::int32_t index) noexcept
{
    return syncDivisionCyclesPerBeat[std::clamp(index, 0, numSyncDivisions - 1)];
}

} // namespace Fenn::Q7M
