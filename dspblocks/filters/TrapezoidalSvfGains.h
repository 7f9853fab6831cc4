#pragma once

#include "dspblocks/shaping/WaveShapes.h"

#include <algorithm>
#include <cmath>

namespace Tamber::Dsp {

// The three gains of one step of a trapezoidal (zero-delay feedback) state-variable
// section and its damping, for a cutoff c in cycles per step and a resonance r:
// with s = sin(πc) and co = cos(πc), S2 = 2·s·co, k = 2 − 2r, n = 1 / (2 + k·S2),
// g0 = S2·n, g1 = (−2s² − k·S2)·n, g2 = 2s²·n. The OTA's dual filter and the SH-101
// core run the same section, so both take their coefficients from here.
struct TrapezoidalSvfGains
{
    float g0 = 0.0f;
    float g1 = 0.0f;
    float g2 = 0.0f;
    float k = 2.0f;
};

/** The highest cutoff a step takes, in cycles per step: the step's Nyquist. */
inline constexpr float maxTrapezoidalSvfCutoff = 0.5f;

/**
 * The gains for cutoff c (cycles per step, from 0; held at maxTrapezoidalSvfCutoff)
 * and resonance r (0..1, not limited). Polynomial takes sine and cosine from two
 * short polynomials (exact at c = 0 and 0.5), cheap enough for a cutoff that glides
 * every sample; otherwise they are the single-precision sine and cosine of 3.1415927·c.
 */
template <bool Polynomial>
TrapezoidalSvfGains trapezoidalSvfGains(float c, float r) noexcept
{
    // Past Nyquist the cosine turns negative and the section runs away: a top cutoff
    // at a low sample rate (or with fewer steps) stays at Nyquist instead.
    c = std::min(c, maxTrapezoidalSvfCutoff);
    float s, co;
    if constexpr (Polynomial)
    {
        s = quarterSinePolynomial(2.0f * c);
        co = quarterCosinePolynomial(2.0f * c);
    }
    else
    {
        s = std::sin(3.1415927f * c);
        co = std::cos(3.1415927f * c);
    }
    const float s2 = 2.0f * s * co;
    const float k = 2.0f - 2.0f * r;
    const float n = 1.0f / (2.0f + k * s2);
    return {s2 * n, (-2.0f * s * s - k * s2) * n, 2.0f * s * s * n, k};
}

} // namespace Tamber::Dsp
