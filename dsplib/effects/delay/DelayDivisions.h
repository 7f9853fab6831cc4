#pragma once

#include <cmath>
#include <cstdint>

#include "dsplib/core/kxParameterTypeInt.h"

namespace Fenn::Q7M {

// The note divisions of the tempo-synced delays and the rule that drops a synced time by
// octaves until the line holds it. One table per division set; each menu text exists once.

/** "16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4": the echoes' 17 note divisions.
    (Descriptor tables may take its address; it is used only once the program runs.) */
extern const kxParameterTypeString noteDivisionMenu;

/** Length in beats (quarter notes) of the note division a normalised value selects:
    "16" 0.25, "8T" 1/3, ... "4" 1, ... "8/4" 8. */
double noteDivisionBeats(float normalised) noexcept;

/** Length in beats of item index (held inside 0..16) of the 17 note divisions. */
double noteDivisionBeatsAt(std::int32_t index) noexcept;

/** The 20 finer divisions "1/32" .. "8/4" (final, valve and pro delays, the synth chains):
    beats of item index (held inside 0..19): 0.125, 1/6, 0.1875, 0.25, ... 4, 5, 6, 8. */
double fineDivisionBeatsAt(std::int32_t index) noexcept;

/** "32|16T|32D|16|8T|16D|8|4T|8D|1|2T|4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4": the finer
    divisions as the valve delay and the synth chains name them. */
extern const kxParameterTypeString fineDivisionMenu;

/** "1/64|1/32|1/16T|...|3/4|4/4": the diffusing echoes' 17 divisions. */
extern const kxParameterTypeString diffuserDivisionMenu;

/** What the diffusing echoes divide a beat by for the item a normalised value selects:
    "1/64" 16, ... "1/4" 1, ... "4/4" 0.25. */
float diffuserDivisionDivisor(float normalised) noexcept;

/**
    A synced time dropped by octaves while tooLong(time) says the line cannot hold it.
    A tempo of 0 can make the time infinite, which no halving ends: such a time (and a
    NaN) is answered with endless. The halving also stops once the time has shrunk to
    nothing, so a predicate that nothing satisfies (a line of no length) cannot hang it.
*/
template <class TooLong>
float halvedToFit(float time, TooLong tooLong, float endless) noexcept
{
    if (!std::isfinite(time))
        return endless;
    // 160 halvings take the largest float below 1e-10.
    for (int i = 0; i < 160 && tooLong(time); ++i)
        time *= 0.5f;
    return time;
}

} // namespace Fenn::Q7M
