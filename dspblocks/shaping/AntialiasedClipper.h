#pragma once

namespace Fenn::Q7M {

/**
    An antialiased hard clipper: each output is the mean of the hard-clipped curve over
    the straight line from the last input to this one (the first antiderivative form),
    so a jump into the clip leaves a softened edge instead of an aliasing corner. It
    keeps the polarity and magnitude of the last input and the clip threshold; the
    distortion effects and instruments that own one call clip per sample on their audio
    thread.
*/
struct AntialiasedClipper
{
    float sign = 1.0f;      // 1 or -1: polarity of the last input
    float magnitude = 0.0f; // |last input|
    float threshold = 0.0f;

    void reset(float clipThreshold, float lastInput) noexcept
    {
        threshold = clipThreshold;
        sign = lastInput < 0.0f ? -1.0f : 1.0f;
        magnitude = lastInput < 0.0f ? -lastInput : lastInput;
    }

    /** One sample through the clipper: the result lies within +-threshold. */
    float clip(float v) noexcept
    {
        const float t = threshold;
        float n = sign * v;
        if (n < 0.0f)
        {
            // The input crossed zero: the last input is seen from the new polarity, and
            // beyond the threshold the curve is flat, so it counts as -threshold there.
            sign = -sign;
            magnitude = magnitude > t ? -t : -magnitude;
            n = sign * v;
        }
        const float last = magnitude;
        float y;
        if (n < t)
            y = last < t ? (last + n) * 0.5f : t + (t - n) * ((n - t) * 0.5f) / (last - n);
        else
            y = last < t ? t + (t - last) * ((last - t) * 0.5f) / (n - last) : t;
        magnitude = n;
        return sign * y;
    }
};

} // namespace Fenn::Q7M
