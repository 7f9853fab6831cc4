#pragma once

#include <cstdint>

namespace Fenn::Q7M::FM6 {

/**
    One ramp of the FM6 modulation: a position rising from 0 to 1 over a whole number
    of control periods (first step 0, last step 1, then 1), bent by a curve in -1..1.
*/
struct FM6Ramp
{
    float position = 0.0f;
    float increment = 0.0f;
    std::int64_t remaining = -1;
    std::int64_t length = 0;
    float curve = 0.0f;
    float output = 0.0f;

    void start(std::int64_t periods) noexcept
    {
        length = periods;
        remaining = periods;
        position = periods > 0 ? 0.0f : 1.0f;
        increment = periods > 0 ? 1.0f / static_cast<float>(periods) : 0.0f;
    }

    /** One control period; returns the shaped value. */
    float step() noexcept
    {
        if (remaining >= 0)
        {
            position = 1.0f - static_cast<float>(remaining) * increment;
            --remaining;
        }
        else
        {
            position = 1.0f;
        }
        output = shaped(position);
        return output;
    }

    float shaped(float a) const noexcept
    {
        if (curve >= 0.0f)
        {
            const float b = 1.0f - a;
            return (1.0f - curve) * a + curve * (1.0f - b * b * b * b);
        }
        return (1.0f + curve) * a - curve * a * a * a * a;
    }
};

} // namespace Fenn::Q7M::FM6
