#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The stereo ring a reverb writes its input to and reads its pre-delay, reflections
    and tail feed from, a power of two long so that places wrap by a mask. prepare
    allocates (never on the audio thread); the rest runs on it.
*/
struct ReverbInputRing
{
    static constexpr float guard = 1e-18f;

    std::vector<float> sides[2];
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;
    std::int32_t reach = 0;

    /** Room for reads up to samples back from any frame of a stretch of stretchFrames
        written ahead of its reads; cleared. */
    void prepare(std::uint32_t samples, std::uint32_t stretchFrames)
    {
        const auto size = std::bit_ceil(samples + stretchFrames + 4u);
        for (auto& s : sides)
            s.assign(size, 0.0f);
        mask = static_cast<std::int32_t>(size) - 1;
        reach = static_cast<std::int32_t>(samples);
        writeIndex = 0;
    }

    void clear() noexcept
    {
        for (auto& s : sides)
            std::fill(s.begin(), s.end(), 0.0f);
        writeIndex = 0;
    }

    /** The farthest a read may reach back (the stretch's frames aside). */
    float longest() const noexcept { return static_cast<float>(reach); }

    /** Stores a frame at the write place; reads then count back from it (0: this frame).
        A tiny offset rides on it, which keeps the filters after the ring out of subnormal
        numbers once the input stops. */
    void write(float left, float right) noexcept
    {
        sides[0][static_cast<std::size_t>(writeIndex)] = left + guard;
        sides[1][static_cast<std::size_t>(writeIndex)] = right + guard;
    }

    /** Moves the write place on, after a frame's reads. */
    void advance() noexcept { writeIndex = (writeIndex + 1) & mask; }

    /** The sample of a side whole places back. */
    float at(int side, std::int32_t back) const noexcept
    {
        return sides[side][static_cast<std::size_t>((writeIndex - back) & mask)];
    }

    /**
        One tap over a stretch written ahead: count frames of a side from ring place
        first on (wrapping), each added into left and right at its gain. The frames run
        as four-lane registers between the ring's wraps.
    */
    void addTap(int side, std::int32_t first, int count, float toLeft, float toRight, float* left,
                float* right) const noexcept
    {
        using Lanes = VSimd<float, 4>;
        const float* line = sides[side].data();
        std::int32_t at = first & mask;
        for (int i = 0; i < count;)
        {
            const int run = std::min(count - i, mask + 1 - at);
            int j = 0;
            for (; j + 4 <= run; j += 4)
            {
                const Lanes x = Lanes::load(line + at + j);
                (Lanes::load(left + i + j) + x * Lanes(toLeft)).store(left + i + j);
                (Lanes::load(right + i + j) + x * Lanes(toRight)).store(right + i + j);
            }
            for (; j < run; ++j)
            {
                left[i + j] += toLeft * line[at + j];
                right[i + j] += toRight * line[at + j];
            }
            i += run;
            at = 0;
        }
    }

    /** A side back places back, linearly interpolated. */
    float readBack(int side, float back) const noexcept
    {
        const auto whole = static_cast<std::int32_t>(back);
        const float fraction = back - static_cast<float>(whole);
        const float a = at(side, whole);
        return a + (at(side, whole + 1) - a) * fraction;
    }
};

} // namespace Fenn::Q7M
