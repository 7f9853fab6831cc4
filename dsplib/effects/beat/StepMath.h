#pragma once

#include <cmath>
#include <cstdint>

// Small arithmetic the song-locked effects share.
namespace Fenn::Q7M::StepMath {

/** A parameter value held to 0..1 (NaN reads 0): hosts may send anything. */
inline float unitValue(float v) noexcept
{
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
}

/** i mod n, always in 0 .. n - 1 (n > 0): steps and read positions before the
    reference point count backwards instead of going negative. */
inline std::int64_t floorModulo(std::int64_t i, std::int64_t n) noexcept
{
    const std::int64_t r = i % n;
    return r < 0 ? r + n : r;
}

/** x mod period, always in 0 .. period (period > 0): the phase of a song position. */
inline double floorModulo(double x, double period) noexcept
{
    return x - std::floor(x / period) * period;
}

} // namespace Fenn::Q7M::StepMath
