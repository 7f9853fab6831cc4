#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

/**
    The parameter block of one LFO of the virtual-analog instruments (DeveroZorozaZ2,
    FMBass): sync, rate, shape, trigger mode and fade as the instrument's parameter
    handling sets them. The instrument owns it; its running LFOs (Lfo) read it at every
    step, so a change acts at once. Synced rates are cycle lengths in beats from the
    division table ("1/4" is two beats). Threads: the instrument's audio thread.
*/
struct LfoParams
{
    /** The block's parameters, in the order the instrument forwards them. */
    enum Parameter : std::int32_t
    {
        Sync = 0,        ///< on: the rate is a division of the beat
        Rate = 1,        ///< free rate in Hz, or the division menu when synced
        Shape = 2,       ///< "Sine|Triangle|Square|Ramp Up|Ramp Down"
        TriggerMode = 3, ///< "Free|Beat-Sync|First Note|Note"
        Fade = 4,        ///< fade-in above the centre, fade-out below
        NumParameters
    };

    /** Trigger modes. */
    enum Mode : std::int32_t
    {
        Free = 0,
        BeatSync = 1,
        FirstNote = 2,
        Note = 3,
    };

    /** Items of the division menu. */
    static constexpr std::int32_t numDivisions = 23;

    LfoParams() noexcept { values[Rate] = 0.0f; }

    /** Stores the normalised value of parameter index (0..4) and derives its field. */
    void setParameter(std::int32_t index, float value) noexcept;
    /** Recomputes the free rate and the division from the stored rate value. */
    void updateRate() noexcept;
    std::int32_t getMode() const noexcept { return mode; }
    /** The rate's type as it stands (free rate or division menu); null for other indices. */
    const kxParameterType* getParameterType(std::int32_t index) const noexcept;

    /** The cycle length in beats of a normalised division menu value. */
    static float divisionOf(float value) noexcept;

    // The unit's shared types, built once at load.
    static const kxParameterTypeLfoRate freeRateType;  ///< "Hz" 0.01..60, 1 Hz at the centre
    static const kxParameterTypeString modeType;       ///< trigger-mode menu
    static const kxParameterTypeValveLFOFade fadeType; ///< fade
    static const kxParameterTypeString shapeType;      ///< shape menu
    static const kxParameterTypeString divisionType;   ///< "8/4" .. "1/64"

    float values[NumParameters] = {};
    bool sync = false;
    std::int32_t mode = Free;
    float fade = 0.5f;
    float rateHz = 1.0f;   ///< free rate
    float division = 2.0f; ///< synced cycle length in beats
    std::int32_t shape = 0;
};

} // namespace Fenn::Q7M
