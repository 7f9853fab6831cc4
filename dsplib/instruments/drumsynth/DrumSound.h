#pragma once

#include <cstdint>

#include "dsplib/instruments/drumsynth/Drum909Kick.h"
#include "dsplib/instruments/drumsynth/DrumKick.h"
#include "dsplib/instruments/drumsynth/DrumMetallic.h"
#include "dsplib/instruments/drumsynth/DrumNoiseBand.h"
#include "dsplib/instruments/drumsynth/DrumSampleModule.h"
#include "dsplib/instruments/drumsynth/DrumTonal.h"

namespace Fenn::Q7M {

/**
    The sound a drum synthesizer plays: the settings of its ten modules as the
    parameters from Instrument on map them, and which modules are switched on. A hit
    starts from a copy of these values. Written by the instrument's setParameter on
    its audio thread (and in setStreamInfo); read there by every new hit.
*/
struct DrumSound
{
    /** The ten modules, in the order a voice renders them. */
    enum Module : std::int32_t
    {
        Kick = 0,
        Kick909,
        Tonal1,
        Noise1,
        Tonal2,
        Noise2,
        Sample1,
        Sample2,
        Sample3,
        Metallic,
        NumModules
    };

    /** The first parameter (the switch) of each module's block, by module. */
    static std::int32_t firstParameter(std::int32_t module) noexcept;

    /** The module whose block holds parameter index, or -1 (Instrument and below). */
    static std::int32_t moduleOf(std::int32_t index) noexcept;

    /**
        Applies normalised value t of module parameter index (17..281) at sampleRate;
        answers true when it was a module's switch.
    */
    bool set(std::int32_t index, float t, float sampleRate) noexcept;

    /** The cost of a live hit with the modules switched on now (a playback costs 8). */
    std::int32_t cost() const noexcept;

    DrumKick::Settings kick;
    Drum909Kick::Settings kick909;
    DrumTonal::Settings tonal[2];
    DrumNoiseBand::Settings noise[2];
    DrumSampleModule::Settings samples[3];
    DrumMetallic::Settings metallic;
    bool moduleOn[NumModules] = {};
};

} // namespace Fenn::Q7M
