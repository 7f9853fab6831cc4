#pragma once

#include <algorithm>
#include <cstdint>

#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/** Up to four frames of one channel as a vector: n (1..4) frames from x, the lanes past n at 0. */
inline VSimd<float, 4> loadFrames(const float* x, std::int64_t n) noexcept
{
    if (n >= 4)
        return VSimd<float, 4>::load(x);
    alignas(16) float lanes[4] = {};
    std::copy_n(x, n, lanes);
    return VSimd<float, 4>::loadAligned(lanes);
}

/** The first n (1..4) lanes of v written to x. */
inline void storeFrames(float* x, VSimd<float, 4> v, std::int64_t n) noexcept
{
    if (n >= 4)
    {
        v.store(x);
        return;
    }
    alignas(16) float lanes[4];
    v.storeAligned(lanes);
    std::copy_n(lanes, n, x);
}

/** Lane k of v into the k-th of up to four fields (running values kept in a vector for a block). */
template <class... Fields>
void storeLanes(VSimd<float, 4> v, Fields&... fields) noexcept
{
    static_assert(sizeof...(Fields) <= 4);
    alignas(16) float lanes[4];
    v.storeAligned(lanes);
    int k = 0;
    ((fields = lanes[k++]), ...);
}

} // namespace Fenn::Q7M
