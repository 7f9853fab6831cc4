#pragma once

#include <algorithm>

#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    One oscillator lane of an OBSynth voice: a band-limited saw (two-sample polynomial
    correction), a pulse as the difference of two saws, a triangle integrated from the
    pulse, and the shape control that morphs triangle (0), saw (0.5) and pulse at 0.8 of
    full level (1). A plain value: the voice holds one per lane.
*/
struct OBSynthOscillator
{
    float phase = 0.0f;
    float integrator = 0.0f;
    float lastOutput = 0.0f;

    /** The corrected saw at read phase x for an increment inc (0 < inc <= 0.5). */
    static float saw(float x, float inc) noexcept
    {
        float c = 0.0f;
        if (x < inc)
        {
            const float t = x / inc - 1.0f;
            c = -t * t;
        }
        else if (x > 1.0f - inc)
        {
            const float t = (x - 1.0f) / inc + 1.0f;
            c = t * t;
        }
        return 1.0f - 2.0f * x + c;
    }

    /** x less its whole part (truncated toward 0, as an int cast would for any phase), plus 1 below 0. */
    static float wrap(float x) noexcept
    {
        const float whole = roundTowardZero(VSimd<float, 1>(x))[0];
        return x - whole + (x < 0.0f ? 1.0f : 0.0f);
    }

    /** The sample at the current phase plus offset; the phase then moves on by inc. */
    float next(float offset, float inc, float width, float shape) noexcept
    {
        const float i = std::clamp(inc, 1.0e-9f, 0.5f);
        const float x = wrap(phase + offset);
        const float s = saw(x, i);
        const float pulse = saw(wrap(x + width), i) - s;
        integrator = (1.0f - i) * integrator + i * pulse;
        const float tri = 4.0f * integrator;
        const float out =
            shape < 0.5f ? -tri + 2.0f * shape * (s + tri) : (s - 0.8f * pulse) * (1.0f - 2.0f * shape) + s;
        phase += inc;
        if (phase >= 1.0f)
            phase -= static_cast<float>(static_cast<int>(phase));
        lastOutput = out;
        return out;
    }
};

} // namespace Fenn::Q7M
