#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    A length or countdown in samples from a float product (seconds times rate, a random
    share of an interval): its integer part, 0 for a negative or NaN value, and held
    below 2^31 so that the conversion is always defined.
*/
inline std::int32_t wholeSamples(float samples) noexcept
{
    if (!(samples >= 0.0f))
        return 0;
    return samples < 2147483520.0f ? static_cast<std::int32_t>(samples) : 2147483520;
}

} // namespace Fenn::Q7M
