#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The library's sine-like wave of 10000 constant entries, read with linear
    interpolation: entry k = f(-2 + 0.0004 k), f(x) = (32x - 12x³ + x⁵) / 21. Over one
    cycle it is 0 at the start, -1 at a quarter, 0 at the half and +1 at three
    quarters, with peaks of about ±1.0004 just beside the quarter points. A polynomial
    rather than a true sine, so that a lookup costs one multiply-add per neighbour.

    One table for the whole library: the tape-style vibrato and volume modulation sweep
    their LFOs with it and the profiled distortion shapes with it.
*/
class WaveTable
{
public:
    static constexpr std::int32_t size = 10000;

    /** Entry k for 0 <= k < size; entries size and size + 1 repeat entries 0 and 1. */
    static const float* entries() noexcept { return table.data(); }

    /** T(p) for a phase in cycles: q = p × size, interpolated between entries
        trunc(q) and trunc(q) + 1, both taken modulo size. */
    static float lookup(float phase) noexcept
    {
        const float q = phase * static_cast<float>(size);
        std::int32_t i = static_cast<std::int32_t>(q);
        const float t = q - static_cast<float>(i);
        // Phases within one cycle need no wrap; the guard entries cover i == size.
        if (i < 0 || i > size)
        {
            i %= size;
            if (i < 0)
                i += size;
        }
        return (1.0f - t) * table[static_cast<std::size_t>(i)] + t * table[static_cast<std::size_t>(i) + 1];
    }

private:
    static const std::array<float, size + 2> table;
};

} // namespace Fenn::Q7M
