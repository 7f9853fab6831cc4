/*
 * Advances the phase by d, then corrects the last sample and the new one when a corner lay between
 * them. The new sample waits in carry until the next call, which can still correct it before
 * returning it.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/BlampTriangle.h"

namespace Fenn::Q7M {

namespace {

/** The corner residual. */
float residual(float h) noexcept
{
    const float h2 = h * h;
    return 1.5f * h2 + 0.1875f - h - h2 * h2;
}

} // namespace

float BlampTriangle::step(float d, float w) noexcept
{
    float current = carry;
    float next = 0.0f;
    p += d;
    const float m = (1.0f / w + 1.0f / (1.0f - w)) * d;
    const bool below = p < w;
    if (below != half)
    {
        const float f = (p - w) / d;
        // Fails when w itself moved past the phase by more than a sample's advance; no residual is
        // added then.
        if (f >= -1.0f && f <= 1.0f)
        {
            next -= m * residual(f * 0.5f);
            current -= m * residual((1.0f - f) * 0.5f);
        }
        half = below;
    }
    float naive = 0.0f;
    if (p >= 1.0f)
    {
        p -= 1.0f;
        current += m * residual((1.0f - p / d) * 0.5f);
        next += m * residual(p / (2.0f * d));
        half = true;
        naive = p / w;
    }
    else
    {
        naive = below ? p / w : 1.0f - (p - w) / (1.0f - w);
    }
    carry = next + naive;
    return 2.0f * current - 1.0f;
}

} // namespace Fenn::Q7M
