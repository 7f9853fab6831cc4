#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The band-limited step correction of one classic-shape generator: a ring of 16 pending
    increments into which steps are spread through the library's band-limited impulse
    table (its 16 taps at 64 sub-sample positions serve as the step table) and the
    continuous part of the wave is added 8 samples ahead, at the kernel's centre. Its
    running sum is the wave, so a shape change in mid-note carries the ring and level
    over and joins without a click. Plain value; the voice's audio thread owns it.
*/
class BandLimitedStepBuffer
{
public:
    static constexpr std::int32_t ringSize = 16;

    /** The note-start state: empty ring, previous phase 1 (the first sample counts as a
        wrap), levels 0, extra phase 1. The gate ratio stays. */
    void reset() noexcept;

    /** Adds a band-limited step of the given height whose discontinuity lies fraction
        samples before the current one (clamped to 0..1); the level moves by the applied
        amount (about 0.975 of the height). */
    void insertStep(float fraction, float height) noexcept;

    /** A step from the level to value (insertStep with value - level). */
    void stepTo(float fraction, float value) noexcept { insertStep(fraction, value - level); }

    /** Moves the continuous part of the wave to value, 8 samples ahead. */
    void addRamp(float value) noexcept
    {
        ring[static_cast<std::size_t>((writeIndex + 8) & (ringSize - 1))] += value - level;
        level = value;
    }

    /** The next output sample: the running sum of everything taken out of the ring. */
    float take() noexcept
    {
        const float y = ring[static_cast<std::size_t>(writeIndex)];
        ring[static_cast<std::size_t>(writeIndex)] = 0.0f;
        writeIndex = (writeIndex + 1) & (ringSize - 1);
        output += y;
        return output;
    }

    std::array<float, ringSize> ring{};
    std::int32_t writeIndex = 0;
    float previousPhase = 1.0f;
    float level = 0.0f;
    float output = 0.0f;
    float extraLevel = 0.0f; // pulse or gate level of the two-part shapes
    float extraPhase = 1.0f; // phase of the pulse or gate part
    float gateRatio = 2.0f;  // Saw*Pulse: the gate's frequency multiple
};

} // namespace Fenn::Q7M
