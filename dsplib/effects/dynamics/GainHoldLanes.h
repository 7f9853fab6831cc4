#pragma once

#include <cmath>
#include <cstdint>

#include <smmintrin.h>

namespace Fenn::Q7M {

/**
    GainHold::hearFurthest for four frames at a time: each lane keeps the first of its
    frames furthest from 1, with the frame it came from, and the held gain is the lane
    furthest from 1, the earliest frame on a tie, so that it is the gain the frame-by-
    frame rule holds. Frame -1 is the gain held before.
*/
struct GainHoldLanes
{
    explicit GainHoldLanes(float held) noexcept
        : gain(_mm_set1_ps(held)), distance(_mm_set1_ps(std::abs(1.0f - held))), frame(_mm_set1_epi32(-1))
    {
    }

    /** The gains of frames first .. first + 3. */
    void hear(__m128 gains, std::int64_t first) noexcept
    {
        const __m128 away = _mm_and_ps(_mm_sub_ps(_mm_set1_ps(1.0f), gains), _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
        const __m128 further = _mm_cmpgt_ps(away, distance);
        gain = _mm_blendv_ps(gain, gains, further);
        distance = _mm_blendv_ps(distance, away, further);
        const __m128i frames = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(first)), _mm_setr_epi32(0, 1, 2, 3));
        frame = _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(frame), _mm_castsi128_ps(frames), further));
    }

    /** The gain held after every frame heard. */
    float held() const noexcept
    {
        alignas(16) float gains[4], distances[4];
        alignas(16) std::int32_t frames[4];
        _mm_store_ps(gains, gain);
        _mm_store_ps(distances, distance);
        _mm_store_si128(reinterpret_cast<__m128i*>(frames), frame);
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (distances[k] > distances[best] || (distances[k] == distances[best] && frames[k] < frames[best]))
                best = k;
        return gains[best];
    }

private:
    __m128 gain;
    __m128 distance;
    __m128i frame;
};

} // namespace Fenn::Q7M
