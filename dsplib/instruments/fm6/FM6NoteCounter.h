#pragma once

#include <cmath>
#include <cstdint>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M::FM6 {

/** A note counter: a position in 0..1 that moves by one step of 1 / (n - 1) per note. */
struct FM6NoteCounter
{
    static constexpr std::int32_t Wrap = 0, Random = 1, PingPong = 2;

    float position = 0.0f;
    float step = 1.0f;
    std::int32_t notes = 2;
    std::int32_t mode = Wrap;

    void setRange(std::int32_t n) noexcept
    {
        notes = n < 2 ? 2 : n;
        position = 0.0f;
        step = 1.0f / static_cast<float>(notes - 1);
    }

    /** The value of the note starting now; then the counter moves on. */
    float advance() noexcept
    {
        const float value = position;
        switch (mode)
        {
        case Random:
        {
            const float k = static_cast<float>(notes - 1) * randomUnipolar();
            position = std::trunc(k + (k < 0.0f ? -0.49999997f : 0.49999997f)) * std::fabs(step);
            break;
        }
        case PingPong:
            position += step;
            if (position > 1.0f || position < 0.0f)
            {
                position = position > 1.0f ? 2.0f - position : -position;
                step = -step;
            }
            break;
        default:
            position += std::fabs(step);
            if (position > 1.0f)
                position = 0.0f;
            break;
        }
        return value;
    }
};

} // namespace Fenn::Q7M::FM6
