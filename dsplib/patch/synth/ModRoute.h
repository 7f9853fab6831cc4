#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    One modulation route of a voice, as the instrument's per-voice slot set-up builds it
    from a matrix row, and the per-tick routines that apply it. Pointers reach into the
    voice and the instrument (the source, a second source, the destination), so a tick
    does no lookups. Additive routines add their term to the destination; gain routines
    (the Amp destination) multiply it by max(0, gain).

    Fields in the matrix's terms: source is src, modifier the second source, a the
    modifier's constant p, b the amount A, state1 and state2 the modifier's memory,
    base the gain's base B. Runs on the thread that renders the voice.
*/
struct ModRoute
{
    /** What a route does each tick; null for a plain route (the instrument's own sum). */
    using Routine = void (*)(ModRoute&) noexcept;

    Routine kind = nullptr;
    const float* source = nullptr;
    const float* modifier = nullptr;
    float a = 0.0f;
    float b = 0.0f;
    float* destination = nullptr;
    float state1 = 0.0f;
    float state2 = 0.0f;
    float base = 0.0f;

    /** The additive routine of a modifier 33 "Switch" .. 50 "Peak Hold"; null otherwise. */
    static Routine additive(std::int32_t modifier) noexcept;

    /** The gain routine of a second source (kinds 1 .. 4) or a modifier (33 .. 50);
        null otherwise. */
    static Routine gain(std::int32_t kind) noexcept;

    /** One tick of the route's routine (nothing for a plain route). */
    void run() noexcept
    {
        if (kind)
            kind(*this);
    }
};

} // namespace Fenn::Q7M
