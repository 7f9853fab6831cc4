#pragma once

#include <cmath>
#include <cstdint>

#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    GainHold::hearFurthest for four frames at a time: each lane keeps the first of its
    frames furthest from 1, with the frame it came from, and the held gain is the lane
    furthest from 1, the earliest frame on a tie, so that it is the gain the frame-by-
    frame rule holds. Frame -1 is the gain held before.
*/
struct GainHoldLanes
{
    using Quad = VSimd<float, 4>;
    using Ints = VSimd<std::int32_t, 4>;

    explicit GainHoldLanes(float held) noexcept : gain(held), distance(std::abs(1.0f - held)), frame(-1) {}

    /** The gains of frames first .. first + 3. */
    void hear(Quad gains, std::int64_t first) noexcept
    {
        const Quad away = abs(Quad(1.0f) - gains);
        const Quad further = greaterThan(away, distance);
        gain = selectBySign(further, gains, gain);
        distance = selectBySign(further, away, distance);
        const Ints frames = Ints(static_cast<std::int32_t>(first)) + Ints(0, 1, 2, 3);
        frame = bitsOf(selectBySign(further, Quad::fromBits(frames), Quad::fromBits(frame)));
    }

    /** The gain held after every frame heard. */
    float held() const noexcept
    {
        alignas(16) float gains[4], distances[4];
        alignas(16) std::int32_t frames[4];
        gain.storeAligned(gains);
        distance.storeAligned(distances);
        frame.storeAligned(frames);
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (distances[k] > distances[best] || (distances[k] == distances[best] && frames[k] < frames[best]))
                best = k;
        return gains[best];
    }

private:
    Quad gain;
    Quad distance;
    Ints frame;
};

} // namespace Fenn::Q7M
