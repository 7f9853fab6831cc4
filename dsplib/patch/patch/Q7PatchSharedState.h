#pragma once

#include "dsplib/core/kxDSP_Parent.h"

#include <cstdint>

namespace Fenn::Q7M {

/**
    Patch-wide values that instruments read, handed to every part with the data key
    "Q7ps" (116 bytes). Written by the patch's parameters; the parts read it on the
    audio thread.
*/
struct Q7PatchSharedState
{
    static constexpr std::uint32_t dataKey = kxFourCC("Q7ps");

    float smartKnob[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}; ///< "Edit1".."Edit6"
    std::int32_t smartKnobChanges = 0;                         ///< grows with every smart-knob change
    std::int32_t currentKeyswitch = -1;                        ///< the current keyswitch, -1 none
    float partSendsGain = 1.0f;                                ///< "PartSends", 0 while muted
    float partOutputsGain = 1.0f;                              ///< "PartOutputs", 0 while muted
    std::uint8_t reportFlag = 0;                               ///< set by parts; reported once by data key 137
    std::uint8_t padding[3] = {};
    float outputGain = 1.0f;       ///< 8 x² of "Level" × "LevelTrim"
    float masterVolumeGain = 1.0f; ///< 4 v² of "MasterVolume"
    float glideTime = 0.0f;        ///< from "GlideTime"
    std::int32_t monoMode = 0;     ///< 0 the part's own setting, 1 poly, 2 mono
    std::int32_t glideMode = 0;    ///< 0 the part's own setting, 1 off, 2 legato, 3 on
    std::int32_t mod1SourceA = 1;
    std::int32_t mod1SourceB = 10;
    std::int32_t mod1Dest = 0;    ///< 0 none, 2 pitch, 3 cutoff, 4 resonance, 5 amp, 6 pan
    std::int32_t mod1AmpMode = 0; ///< 3 or 4 when mod1Dest is amp
    std::int32_t mod2SourceA = 2;
    std::int32_t mod2SourceB = 8;
    std::int32_t mod2Dest = 0;
    std::int32_t mod2AmpMode = 0;
    float mod1Mix = 1.0f;
    float mod1Depth = 0.0f;
    float mod2Mix = 1.0f;
    float mod2Depth = 0.0f;
    float panOffset = 0.0f;
};

static_assert(sizeof(Q7PatchSharedState) == 116, "parts read the shared state by its stored layout");

} // namespace Fenn::Q7M
