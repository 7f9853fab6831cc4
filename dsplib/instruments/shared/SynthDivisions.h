#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The tempo divisions of the synths' LFOs, arpeggiators and grain clocks, "8/4" .. "32",
    as a menu text, and the speed each item stands for in cycles per beat ("4" is one
    cycle per quarter note, "8/4" one cycle in eight beats). Menus that stop early or
    put an "OFF" first index the same table.
*/
inline constexpr const char* synthDivisionItems = "8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16|32";

inline constexpr std::int32_t numSynthDivisions = 18;

inline constexpr float synthDivisionCyclesPerBeat[numSynthDivisions] = {
    1.0f / 8.0f, 1.0f / 7.0f, 1.0f / 6.0f, 1.0f / 5.0f, 1.0f / 4.0f, 1.0f / 3.0f, 3.0f / 8.0f, 1.0f / 2.0f, 2.0f / 3.0f,
    3.0f / 4.0f, 1.0f,        4.0f / 3.0f, 3.0f / 2.0f, 2.0f,        8.0f / 3.0f, 3.0f,        4.0f,        8.0f};

} // namespace Fenn::Q7M
