#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The oscillator models' sine of 1,024 points per turn, sin(2 pi i / 1024), with guard
    entries so that an interpolating read at the end of the turn stays inside. The
    waveshaper, the three-operator FM and the formant models read it. Built once, read by
    any thread.
*/
class ModelSineTable
{
public:
    static constexpr std::int32_t size = 1024;

    static const float* data() noexcept;

    /** The sine at a turn fraction x in [0, 1) (wrapped otherwise), interpolated. */
    static float turn(float x) noexcept
    {
        x -= static_cast<float>(static_cast<std::int32_t>(x));
        if (x < 0.0f)
            x += 1.0f;
        return at(x * static_cast<float>(size));
    }

    /** The value at position j (0 <= j <= size), interpolated between trunc(j) and the next. */
    static float at(float j) noexcept
    {
        const auto i = static_cast<std::int32_t>(j);
        const float t = j - static_cast<float>(i);
        const float* s = data();
        return s[i] + (s[i + 1] - s[i]) * t;
    }

    /** The sine at a 32-bit phase (a turn is 2^32): the top 10 bits index, the lower 22
        interpolate. */
    static float phase(std::uint32_t p) noexcept
    {
        const auto i = static_cast<std::int32_t>(p >> 22);
        const float t = static_cast<float>(p & 0x3fffffu) * 0x1p-22f;
        const float* s = data();
        return s[i] + (s[i + 1] - s[i]) * t;
    }
};

} // namespace Fenn::Q7M
