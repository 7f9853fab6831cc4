#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

/**
    The parameter block of one random modulator of the virtual-analog instruments: mode,
    polarity, rate (a time or a division of the beat, both from one value), drift, leak,
    fade and smoothing. The instrument owns it; its running modulators (RandomMod) read
    it at every step. Threads: the instrument's audio thread.
*/
struct RandomModParams
{
    /** The block's parameters, in the order the instrument forwards them. */
    enum Parameter : std::int32_t
    {
        Mode = 0,      ///< "Time|Sync|Beat-Sync|Note"
        Polarity = 1,  ///< "Bipolar|Up|Down"
        Rate = 2,      ///< a time (Time, Note) or a division (Sync, Beat-Sync)
        Drift = 3,     ///< how far the rate wanders at each draw
        Leak = 4,      ///< how fast a drawn value decays toward 0 (1: not at all)
        Fade = 5,      ///< fade-in above the centre, fade-out below
        Smoothing = 6, ///< output smoothing, 50 Hz at 0 (none) to 0.1 Hz at 1
        NumParameters
    };

    /** Modes. */
    enum ModeIndex : std::int32_t
    {
        Time = 0,
        Sync = 1,
        BeatSync = 2,
        Note = 3,
    };

    /** Stores the normalised value of parameter index (0..6) and derives its field. */
    void setParameter(std::int32_t index, float value) noexcept;
    bool isNoteMode() const noexcept { return mode == Note; }
    /** The rate's type as it stands (division menu or time); null for other indices. */
    const kxParameterType* getParameterType(std::int32_t index) const noexcept;

    // The unit's shared types, built once at load.
    static const kxParameterTypeString modeType;
    static const kxParameterTypeString polarityType;
    static const kxParameterTypeValveLFOFade fadeType;
    static const kxParameterTypeExp timeType; ///< 50000 ms at 0 down to 10 ms at 1

    float values[NumParameters] = {};
    std::int32_t mode = Time;
    float drift = 0.0f;
    float smoothingHz = 50.0f;
    float fade = 0.0f;
    float leakHz = 50.0f;
    float division = 1.0f; ///< beats between draws: half the LFO's cycle length of the same item
    float timeMs = 50000.0f;
    std::int32_t polarity = 0;
};

} // namespace Fenn::Q7M
