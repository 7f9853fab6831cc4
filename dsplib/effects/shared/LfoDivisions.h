#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/** The menu of the tempo-synced LFOs, slowest first. */
inline constexpr const char* lfoDivisionItems = "8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16";

inline constexpr std::int32_t numLfoDivisions = 16;

/** LFO cycles per beat of each menu item, in menu order. */
inline constexpr std::array<double, numLfoDivisions> lfoDivisionCyclesPerBeat = {
    1.0 / 8.0, 1.0 / 6.0, 1.0 / 5.0, 1.0 / 4.0, 1.0 / 3.0, 3.0 / 8.0, 1.0 / 2.0, 2.0 / 3.0,
    3.0 / 4.0, 1.0,       4.0 / 3.0, 3.0 / 2.0, 2.0,       8.0 / 3.0, 3.0,       4.0};

} // namespace Fenn::Q7M
