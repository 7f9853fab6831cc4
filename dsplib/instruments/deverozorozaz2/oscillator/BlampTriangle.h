#pragma once

namespace Fenn::Q7M {

/**
    A band-limited triangle (or a skewed one with its corner anywhere) with polynomial
    corrections of its corners, one sample behind the naive wave: -1 at phase 0, +1 at
    the corner. The waveshaper, string and feedback models use it. Plain value.
*/
class BlampTriangle
{
public:
    /** Starts at phase with an empty carry. */
    void reset(float phase) noexcept
    {
        p = phase;
        carry = 0.0f;
        half = phase <= 0.5f;
    }

    /** One sample at increment d with the corner at w (0.5: the plain triangle). */
    float step(float d, float w = 0.5f) noexcept;

    float phase() const noexcept { return p; }

private:
    float p = 0.0f;
    float carry = 0.0f;
    bool half = true; // the phase was below the corner at the last sample
};

} // namespace Fenn::Q7M
