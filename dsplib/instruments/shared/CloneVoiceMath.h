#pragma once

#include <cmath>

namespace Fenn::Q7M {

/**
    Per-sample arithmetic the clone instruments' voices and output stages share: the
    denormal flush of recursive states, phase wrapping, the polyBLEP residual of their
    band-limited oscillators and the saturating feedback curve of their filters.
    Stateless; any thread.
*/
namespace CloneVoiceMath {

/** Adding and taking away 1 drops a recursive state out of the denormal range. */
inline float flushed(float x) noexcept
{
    return (x + 1.0f) - 1.0f;
}

/** A phase that reached 1 starts again from its rest. */
inline float wrapped(float p) noexcept
{
    return p >= 1.0f ? p - 1.0f : p;
}

/** The polyBLEP region of a phase p with increment d: -1 just after the wrap, +1 just
    before it, else 0; t the distance in increments, shifted so that r t² is the correction. */
inline void blepRegion(float p, float d, float& r, float& t) noexcept
{
    r = p < d ? -1.0f : (p > 1.0f - d ? 1.0f : 0.0f);
    t = (p - (1.0f + r) * 0.5f) / d + r;
}

/** The correction r t² of blepRegion: -(p/d - 1)² after the wrap, ((p - 1)/d + 1)² before it. */
inline float blep(float p, float d) noexcept
{
    float r = 0.0f;
    float t = 0.0f;
    blepRegion(p, d, r, t);
    return r * t * t;
}

/** The antiderivative (times 2) of a clip to ±1: u² inside, then straight. */
inline float clipIntegral(float u) noexcept
{
    const float a = std::fabs(u);
    return a < 1.0f ? u * u : 2.0f * a - 1.0f;
}

} // namespace CloneVoiceMath

} // namespace Fenn::Q7M
