#pragma once

#include <algorithm>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The 16 tempo divisions that synced oscillators offer, as a menu text, and the speed
    each item stands for in oscillator cycles per beat ("4" is one cycle per quarter
    note, "8/4" one cycle in eight beats). Each effect builds its own menu type from
    the text.
*/
inline constexpr const char* syncDivisionItems = "8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16";

inline constexpr int numSyncDivisions = 16;

/** Cycles per beat of menu item index (held inside the menu). */
inline double syncDivisionCyclesPerBeat(std::int32_t index) noexcept
{
    static constexpr double cycles[numSyncDivisions] = {0.125, 1.0 / 6.0, 0.2,  0.25, 1.0 / 3.0, 0.375,
                                                        0.5,   2.0 / 3.0, 0.75, 1.0,  4.0 / 3.0, 1.5,
                                                        2.0,   8.0 / 3.0, 3.0,  4.0};
    return cycles[std::clamp(index, 0, numSyncDivisions - 1)];
}

} // namespace Fenn::Q7M
