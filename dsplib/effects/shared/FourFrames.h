#pragma once

#include <algorithm>
#include <cstdint>

#include <smmintrin.h>

namespace Fenn::Q7M {

/** Up to four frames of one channel as a vector: n (1..4) frames from x, the lanes past n at 0. */
inline __m128 loadFrames(const float* x, std::int64_t n) noexcept
{
    if (n >= 4)
        return _mm_loadu_ps(x);
    alignas(16) float lanes[4] = {};
    std::copy_n(x, n, lanes);
    return _mm_load_ps(lanes);
}

/** The first n (1..4) lanes of v written to x. */
inline void storeFrames(float* x, __m128 v, std::int64_t n) noexcept
{
    if (n >= 4)
    {
        _mm_storeu_ps(x, v);
        return;
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    std::copy_n(lanes, n, x);
}

/** Lane k of v into the k-th of up to four fields (running values kept in a vector for a block). */
template <class... Fields>
void storeLanes(__m128 v, Fields&... fields) noexcept
{
    static_assert(sizeof...(Fields) <= 4);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    int k = 0;
    ((fields = lanes[k++]), ...);
}

} // namespace Fenn::Q7M
