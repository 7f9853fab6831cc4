#pragma once

#include <array>
#include <cstdint>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

/**
    The shared parameter block of one sixteen-step "Mod LFO" of DeveroZorozaZ2 (Mod1 or
    Mod2): sync, speed, drift, trigger mode, smoothing, fade, the loop section with its
    repeat rule, and each step's length and segment shape. The instrument owns one per
    modulator and writes it through setParameter; every running ModLfo that follows it
    notices changes through its three counters. Threads: the instrument's audio thread.
*/
struct ModLfoParams
{
    /** The block's 44 parameters, in the order of the instrument's table. */
    enum Parameter : std::int32_t
    {
        Preset = 0,  ///< stored only: loading a preset is the instrument's business
        Sync,        ///< on: step lengths are divisions of the beat
        Speed,       ///< rate ratio 1/32..32 (continuous or in 21 musical steps)
        SpeedCont,   ///< on: the speed is continuous
        SpeedDrift,  ///< random speed change from step to step
        TriggerMode, ///< "Free|Beat-Sync|First Note|Note"
        Smooth,      ///< output smoothing
        Fade,        ///< fade-in above the centre, fade-out below
        NumSteps,    ///< 1..16 steps play
        LoopMode,    ///< "Off|2|..|20|Held|Inf": how often the loop section plays
        LoopStart,   ///< first step of the loop section, 1..16
        LoopEnd,     ///< last step of the loop section, 1..16
        Step1Length, ///< then Length and Shape for each of the 16 steps
        Step1Shape,
        NumParameters = Step1Length + 32
    };

    /** Trigger modes. */
    enum Mode : std::int32_t
    {
        Free = 0,
        BeatSync,
        FirstNote,
        Note
    };

    static constexpr std::int32_t numSteps = 16;
    static constexpr std::int32_t numShapes = 29;
    static constexpr std::int32_t numDivisions = 23;
    /** Repeat modes beyond the counts ("Off" is 0, "N" is N - 1). */
    static constexpr std::int32_t repeatHeld = 20;
    static constexpr std::int32_t repeatForever = 21;

    /** Parameter index of step k's (0..15) length and shape. */
    static constexpr std::int32_t lengthIndex(std::int32_t k) noexcept { return Step1Length + 2 * k; }
    static constexpr std::int32_t shapeIndex(std::int32_t k) noexcept { return Step1Shape + 2 * k; }

    /** Zeroes the change and speed counters. */
    void clear() noexcept;
    /** Stores the normalised value of parameter index (0..43) and derives its field. */
    void setParameter(std::int32_t index, float value) noexcept;
    std::int32_t getTriggerMode() const noexcept { return triggerMode; }
    /**
        The type of parameter index as the block stands: the preset menu (factory names or
        letters), the speed type (continuous or stepped), a step length (division menu when
        synced, else milliseconds); null for the others (the instrument's table applies).
    */
    const kxParameterType* getParameterType(std::int32_t index, bool factoryNames) const noexcept;

    /** The division lengths in beats of "1/64" .. "8/4". */
    static float divisionBeats(std::int32_t item) noexcept;

    // The block's shared types, built once at load.
    static const kxParameterTypeString factoryPresetType; ///< "Custom|Triangle|..|User H"
    static const kxParameterTypeString letterPresetType;  ///< "Custom|A|..|H|User A|..|User H"
    static const kxParameterTypeLFORateMod continuousSpeedType;
    static const kxParameterTypeLFORateMod steppedSpeedType;
    static const kxParameterTypeString divisionType; ///< "1/64" .. "8/4"
    static const kxParameterTypeFloat stepTimeType;  ///< 10..1000 ms

    std::array<float, NumParameters> values{};
    float rate = 1.0f;
    bool speedContinuous = false;
    bool synced = false;
    float drift = 0.0f;
    float smoothTime = 50.0f;
    float fade = 0.5f;
    std::int32_t triggerMode = Free;
    std::int32_t stepCount = 1;
    std::int32_t loopEnd = 1;
    std::int32_t loopStart = 1;
    std::int32_t repeatMode = 0;
    std::array<float, numSteps> beats{};
    std::array<float, numSteps> timeMs{};
    std::array<std::int32_t, numSteps> shapes{};
    std::int32_t changeCounter = 0;
    std::int32_t speedCounter = 0;
    std::int32_t lengthCounter = 0;
};

} // namespace Fenn::Q7M
