#pragma once

namespace Fenn::Q7M {

/**
    The first-order section of the library's ladders (DC blockers and the tone
    filters of their saturation stages): y = b0 x + b1 x[n-1] + pole y[n-1], designed
    from a frequency given as a fraction of Nyquist.
*/
struct LadderOnePole
{
    float b0 = 0.0f, b1 = 0.0f, pole = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;

    float process(float x) noexcept
    {
        const float y = b0 * x + b1 * x1 + pole * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void clear() noexcept { x1 = y1 = 0.0f; }

    /** A low-pass (unity at DC) or high-pass (unity at Nyquist) at v, a fraction of
        Nyquist held to at least 2e-4; with limitTop, v above 0.999 takes the fixed
        angle 1.5692255 so the pole never reaches -1. The states stay. */
    void design(float v, bool highpass, bool limitTop) noexcept;
};

} // namespace Fenn::Q7M
