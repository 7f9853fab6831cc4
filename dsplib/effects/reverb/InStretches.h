#pragma once

#include <algorithm>
#include <cstdint>

namespace Fenn::Q7M {

/**
    A block of n stereo frames worked in stretches of at most Stretch frames, in order:
    step(inL, inR, outL, outR, frames) for each, the pointers moved to the stretch's start.
    The library's reverbs run each of their stages over a whole stretch, so the values a
    stage hands the next fit in arrays of Stretch on the stack.
*/
template <int Stretch, class Step>
[[gnu::always_inline]] inline void inStretches(const float* inL, const float* inR, float* outL, float* outR,
                                               std::int64_t n, Step&& step) noexcept
{
    for (std::int64_t start = 0; start < n; start += Stretch)
    {
        const auto frames = static_cast<int>(std::min<std::int64_t>(Stretch, n - start));
        step(inL + start, inR + start, outL + start, outR + start, frames);
    }
}

} // namespace Fenn::Q7M
