#pragma once

#include <cmath>

namespace Fenn::Q7M {

/**
    A soft clipper with a quadratic knee: straight (slope 1) up to 1 - knee, a parabola
    that meets the limit 1 with slope 0 at 1 + knee, flat above. The gain scales the
    input first. The two-point form also clips the midpoint between the previous input
    and this one and averages both, which halves the aliasing of hard drive.
*/
struct VintageBasslineSoftClip
{
    float knee = 0.1f;
    float a = -2.5f;   ///< -0.25 / knee
    float b = 5.5f;    ///< (1 / knee + 1) / 2
    float c = -2.025f; ///< (2 - knee - 1 / knee) / 4
    float gain = 1.0f;

    /** A new knee width (0 < width < 1) and its parabola. */
    void setKnee(float width) noexcept
    {
        knee = width;
        a = -0.25f / width;
        b = (1.0f / width + 1.0f) * 0.5f;
        c = (2.0f - width - 1.0f / width) * 0.25f;
    }

    float clip(float x) const noexcept
    {
        const float v = gain * x;
        const float m = std::fabs(v);
        if (m <= 1.0f - knee)
            return v;
        const float s = v < 0.0f ? -1.0f : 1.0f;
        if (m <= 1.0f + knee)
            return s * ((a * m + b) * m + c);
        return s;
    }

    /** The two-point form; memory holds the previous input. */
    float clipTwoPoint(float x, float& memory) const noexcept
    {
        const float y = (clip((memory + x) * 0.5f) + clip(x)) * 0.5f;
        memory = x;
        return y;
    }
};

} // namespace Fenn::Q7M
