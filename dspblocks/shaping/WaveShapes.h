#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

// Small curves that filters, shapers, pan laws and LFOs share: the cubic soft
// clipper, the quarter waves that stand in for sin(πt/2) and the fold that turns a
// quarter wave into a whole odd, period-4 wave, and the index a selector parameter
// picks. Pure functions of floats; safe on any thread.
namespace Tamber::Dsp {

/** The soft clipper x − (4/27)·x³, reaching ±1 with zero slope at ±1.5 and flat beyond. */
inline float cubicClip(float x) noexcept
{
    if (x > 1.5f)
        return 1.0f;
    if (x < -1.5f)
        return -1.0f;
    return x - 0.14814815f * x * x * x;
}

/**
 * The cubic clip of a vector of channels, lane by lane: the input is held within ±1.5
 * first, so the curve is flat beyond the knee without a branch.
 */
template <class V>
requires(!std::is_arithmetic_v<V>) V cubicClip(V x)
noexcept
{
    const V c = min(V(1.5f), max(V(-1.5f), x));
    return c * (V(1.0f) - V(0.14814815f) * c * c);
}

/** The soft clipper x·(1 − |x|/4), reaching ±1 with zero slope at ±2 and flat beyond: the
    saturation of the delays' feedback loops. */
inline float quadraticClip(float x) noexcept
{
    if (x > 2.0f)
        return 1.0f;
    if (x < -2.0f)
        return -1.0f;
    return x * (1.0f - 0.25f * std::fabs(x));
}

/** Twice the antiderivative of the hard clip at ±1: t² inside, 2|t| − 1 outside. */
inline float clipLaw(float t) noexcept
{
    const float a = std::fabs(t);
    return a < 1.0f ? t * t : 2.0f * a - 1.0f;
}

/** The same law lane by lane, without a branch: c² + 2(|t| − c) with c = min(|t|, 1). */
template <class V>
requires(!std::is_arithmetic_v<V>) V clipLaw(V t)
noexcept
{
    const V a = abs(t);
    const V c = min(a, V(1.0f));
    return c * c + V(2.0f) * (a - c);
}

/**
 * The hard clip at ±1 averaged over v ± h, as (law(v + h) − law(v − h)) × scale × 0.25
 * (scale = 1/h gives the average): linear up to |v| = 1 − h, a parabola, then ±1 from
 * 1 + h. A clipper with a continuous slope and no transcendental function, for the
 * integrators of resonant filters. v is held within ±(1 + h) first, where the curve is
 * already flat: the difference of two large laws would lose the ±1 to rounding.
 */
template <class V, class S>
V averagedClip(V v, S h, S scale) noexcept
{
    using std::max;
    using std::min;
    const V limit = V(S(1.0f) + h);
    const V held = min(max(v, V(S(0.0f)) - limit), limit);
    return (clipLaw(held + h) - clipLaw(held - h)) * scale * S(0.25f);
}

/** The cubic quarter wave (3 − t²)·t/2: 0 at 0, 1 with zero slope at 1. */
inline float cubicQuarterWave(float t) noexcept
{
    return (3.0f - t * t) * (0.5f * t);
}

/** The quintic quarter wave of the constant-power shapes, closer to sin(πt/2). */
inline float quarterSinePolynomial(float t) noexcept
{
    const float t2 = t * t;
    return 0.5f * t * (3.1415927f - t2 * (1.2831855f - 0.14159274f * t2));
}

/** The quartic companion of quarterSinePolynomial, close to cos(πt/2): 1 at 0, 0 at 1. */
inline float quarterCosinePolynomial(float t) noexcept
{
    const float t2 = t * t;
    return 1.0f - (1.2146018f - 0.21460181f * t2) * t2;
}

/**
 * The odd, period-4 wave built from a rising quarter q on 0..1: q(x) up to 1, q(2 − x)
 * up to 2, negated above 2 and for negative x. Large arguments are reduced modulo 4
 * first, so no argument recurses more than twice.
 */
template <class Quarter>
float foldQuarterWave(Quarter&& quarter, float x) noexcept
{
    if (!(x == x))
        return x;
    float sign = 1.0f;
    if (x < 0.0f)
    {
        x = -x;
        sign = -1.0f;
    }
    if (x > 2.0f)
    {
        x = std::fmod(x, 4.0f);
        if (x > 2.0f)
        {
            x -= 2.0f;
            sign = -sign;
        }
    }
    if (x > 1.0f)
        x = 2.0f - x;
    return sign * quarter(x);
}

/** The seventh-order quarter wave of the state-variable filters and the delay's filter, closer to sin(πt/2). */
inline float quarterSine7(float t) noexcept
{
    const float d = t * t;
    return t * (1.5707964f + d * (-0.6458142f + d * (0.07923931f - 0.004221529f * d)));
}

/** The ninth-order quarter wave, the closest of the polynomials to sin(πt/2). */
inline float quarterSine9(float t) noexcept
{
    const float d = t * t;
    return t * (1.5707964f + d * (-0.6459627f + d * (0.07968505f + d * (-0.004667257f + 0.00014859762f * d))));
}

/** Choice int(v·(n − 1) + 0.5) of a selector over n choices, kept within 0..n − 1 (0 when n is 0). */
inline std::size_t selectorIndex(float v, std::size_t n) noexcept
{
    if (n <= 1)
        return 0;
    const float scaled = v * static_cast<float>(n - 1) + 0.5f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= static_cast<float>(n - 1))
        return n - 1;
    return static_cast<std::size_t>(scaled);
}

/** A switch parameter is on above 0.5. */
inline bool switchIsOn(float v) noexcept
{
    return v > 0.5f;
}

} // namespace Tamber::Dsp
