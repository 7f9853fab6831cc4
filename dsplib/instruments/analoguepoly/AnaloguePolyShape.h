#pragma once

namespace Fenn::Q7M {

/**
    What an AnaloguePoly oscillator makes of a shape value x (-1 .. 1.99): below 0 the
    saw blended with the bottom sound (triangle or noise) by -x; 0..1 saw to square;
    from 1 a pulse whose high part is x / 2 of the cycle.
*/
struct AnaloguePolyShape
{
    float blend = 0.0f; ///< amount of the bottom sound
    float saw = 1.0f;   ///< saw amount; 1 adds no pulse edges
    float width = 0.5f; ///< high part of the pulse cycle

    static AnaloguePolyShape of(float x) noexcept
    {
        if (x < 0.0f)
            return {-x, 1.0f, 0.5f};
        if (x < 1.0f)
            return {0.0f, 1.0f - x, 0.5f};
        return {0.0f, 0.0f, x * 0.5f};
    }
};

} // namespace Fenn::Q7M
