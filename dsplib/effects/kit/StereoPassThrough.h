#pragma once

#include <cstdint>
#include <cstring>

namespace Fenn::Q7M {

/** Copies n samples of both input channels to the outputs; buffers processed in place are left alone. */
inline void passStereoThrough(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept
{
    const std::size_t bytes = static_cast<std::size_t>(n > 0 ? n : 0) * sizeof(float);
    if (outL != inL)
        std::memmove(outL, inL, bytes);
    if (outR != inR)
        std::memmove(outR, inR, bytes);
}

} // namespace Fenn::Q7M
