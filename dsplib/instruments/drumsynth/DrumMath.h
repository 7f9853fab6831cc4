#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Small per-sample formulas the drum modules share.

#include "dsplib/instruments/shared/MenuIndex.h"

namespace Fenn::Q7M::DrumMath {

/** log2(x) for x > 0 from the float's bits, to about 1e-4: cheap enough for a sweep per sample. */
inline float fastLog2(float x) noexcept
{
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const float mantissa = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F000000u);
    return static_cast<float>(bits) * 1.1920929e-07f - 124.22552f - 1.4980303f * mantissa -
           1.72588f / (0.35208872f + mantissa);
}

/** 2^q by building the float's bits, to about 1e-4 relative (q below -126 counts as -126). */
inline float fastPow2(float q) noexcept
{
    const float clipped = q < -126.0f ? -126.0f : q;
    const float z = clipped - std::trunc(clipped) + (q < 0.0f ? 1.0f : 0.0f);
    const float scaled = (clipped + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.0f;
    // Exponents above 2^127 would overflow the bit pattern; the sweeps never ask for them.
    return std::bit_cast<float>(static_cast<std::uint32_t>(scaled < 4.2e9f ? scaled : 4.2e9f));
}

/** The pitch sweep's step: d^exponent for d > 0. */
inline float sweepPower(float d, float exponent) noexcept
{
    return fastPow2(exponent * fastLog2(d));
}

/**
    One step of a pitch falling from f toward target: f - speed (f - target)^exponent,
    not below the target. A frequency at or below the target takes the target at once:
    a start pitch set below the kick's body pitch must not hold the kick there.
*/
inline float sweepToward(float f, float target, float speed, float exponent) noexcept
{
    if (!(target < f))
        return target;
    const float next = f - speed * sweepPower(f - target, exponent);
    return next > target ? next : target;
}

/**
    The kick's punch weight e(f) of the momentary frequency: 0 below 60 Hz, rising as a
    square to 1 at 100 Hz, 1 up to 750 Hz, then falling as a square to 0 at 1125 Hz.
*/
inline float punchWeight(float f) noexcept
{
    if (f < 60.0f)
        return 0.0f;
    if (f <= 100.0f)
    {
        const float r = (f - 60.0f) / 40.0f;
        return r * r;
    }
    if (f <= 750.0f)
        return 1.0f;
    const float r = 1.0f - (f - 750.0f) / 375.0f;
    return r > 0.0f ? r * r : 0.0f;
}

/**
    A soft-knee saturator: gain p for positive and m for negative input, then unity up
    to 1 - k, a quadratic knee up to 1 + k and a hard ceiling of 1 beyond (k = 0 is a
    hard clip at +-1).
*/
struct SoftKneeSaturator
{
    float positiveGain = 1.0f;
    float negativeGain = 1.0f;
    float knee = 0.0f;

    float process(float x) const noexcept
    {
        const float y = x * (x < 0.0f ? negativeGain : positiveGain);
        const float a = std::fabs(y);
        if (a <= 1.0f - knee)
            return y;
        const float sign = y < 0.0f ? -1.0f : 1.0f;
        if (a > 1.0f + knee)
            return sign;
        const float inverse = 1.0f / knee;
        return sign * ((-0.25f * inverse) * a * a + 0.5f * (inverse + 1.0f) * a + 0.25f * (2.0f - knee - inverse));
    }
};

/** exp(-0.3 exp(x) / rate): the per-sample factor of the drum's exponential decays. */
inline float decayFactor(float x, float sampleRate) noexcept
{
    return std::exp(-0.3f * std::exp(x) / sampleRate);
}

/** 1 - exp(-exp(x) / rate): the drum's smoothing coefficients. */
inline float glideCoefficient(float x, float sampleRate) noexcept
{
    return 1.0f - std::exp(-std::exp(x) / sampleRate);
}

} // namespace Fenn::Q7M::DrumMath

namespace Fenn::Q7M::DrumMath {

using Fenn::Q7M::menuIndex;

} // namespace Fenn::Q7M::DrumMath
