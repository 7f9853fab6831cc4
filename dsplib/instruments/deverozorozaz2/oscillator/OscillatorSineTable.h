#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The oscillators' falling sine of 10,000 points, S[i] = -sin(2 pi i / 10000) (0 at the
    start, -1 at entry 2500, +1 at 7500), with one guard entry repeating entry 0. The
    classic sine reads it without interpolation; the sub and post sines, the additive and
    the organ models interpolate. A true sine, unlike the library's polynomial waves, so
    the classic sine has no harmonics of its own. Built once, read by any thread.
*/
class OscillatorSineTable
{
public:
    static constexpr std::int32_t size = 10000;

    /** Entry i, 0 <= i <= size (the guard repeats entry 0). */
    static float entry(std::int32_t i) noexcept { return data()[i]; }

    /** The value at x table positions (x >= 0; the index is taken modulo size), linearly
        interpolated. */
    static float lookup(float x) noexcept
    {
        auto i = static_cast<std::int32_t>(x);
        const float t = x - static_cast<float>(i);
        i %= size;
        const float* s = data();
        return s[i] + (s[i + 1] - s[i]) * t;
    }

    static const float* data() noexcept;
};

} // namespace Fenn::Q7M
