#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The MiniClone's one LFO: a phase running over [-1, 1) (2 per cycle) read through one
    of 19 shapes: ramps, triangle, sine, square, two random shapes (held, and sliding
    from the previous value) and twelve step patterns. Output is 0..1 around 0.5,
    scaled by the depth. The random values come from the library's per-thread generator.

    A plain value type; runs on the instrument's rendering thread.
*/
struct MiniCloneLfo
{
    /** Shapes, in the order of the "Lfo Shape" menu. */
    enum Shape : std::int32_t
    {
        RampUp = 0,
        RampDown = 1,
        Triangle = 2,
        Sine = 3,
        Square = 4,
        Random1 = 5, ///< a new value held every cycle
        Random2 = 6, ///< slides from the previous value to the new one over the cycle
        Steps1 = 7,  ///< Steps1..Steps6: four steps a cycle
        Steps7 = 13, ///< Steps7..Steps12: three steps a cycle
        NumShapes = 19
    };

    float increment = 0.0f;   ///< phase per sample (2 per cycle)
    float phase = 0.0f;       ///< in [-1, 1)
    float pendingJump = 0.0f; ///< added to the phase once, at the next tick
    float random = 0.0f;
    float previousRandom = 0.0f;
    std::int32_t shape = Sine;
    float depth = 1.0f;
    float output = 0.5f;

    /** Takes a fresh random value (the old one becomes the previous). */
    void drawRandom() noexcept;
    /** One sample: advances the phase and answers the output. */
    float tick() noexcept;
    /** The shape's value 0..1 at phase x (-1 <= x < 1). */
    float shapeAt(float x) const noexcept;
};

} // namespace Fenn::Q7M
