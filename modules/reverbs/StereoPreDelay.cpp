#include "modules/reverbs/StereoPreDelay.h"

#include "dspblocks/delay/TappedDelayLine.h"

#include <algorithm>

#include <emmintrin.h>

namespace Znt {

StereoPreDelay::StereoPreDelay() : ring(std::size_t(length) * 2, 0.0f) {}

void StereoPreDelay::setDistance(float samples) noexcept
{
    const std::uint32_t requested = TappedDelayLine::wholeDistance(samples);
    // The line's first setting changed its main delay from the full length: a mute too.
    if (!configured || requested != distance)
        muteCountdown = muteFrames;
    configured = true;
    distance = requested;
}

void StereoPreDelay::process(const float* left, const float* right, float* outLeft, float* outRight,
                             int frames) noexcept
{
    float* const samples = ring.data();
    int i = 0;
    for (; i < frames && muteCountdown != 0; ++i, --muteCountdown)
    {
        // Muted: zeros are written and the filters rest.
        writePoint = (writePoint + 1) & mask;
        samples[2 * writePoint] = 0.0f;
        samples[2 * writePoint + 1] = 0.0f;
        outLeft[i] = 0.0f;
        outRight[i] = 0.0f;
    }
    // Both channels in the two low lanes of one vector, each lane the line's arithmetic.
    const __m128 b = _mm_set1_ps(coefficient), w = _mm_set1_ps(weight), one = _mm_set1_ps(1.0f);
    const __m128 gain = _mm_set1_ps(0.6f);
    __m128 state = _mm_setr_ps(stateLeft, stateRight, 0.0f, 0.0f);
    for (; i < frames; ++i)
    {
        const __m128 in = _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
        state = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b, state), _mm_mul_ps(w, in)), one), one);
        writePoint = (writePoint + 1) & mask;
        _mm_storeu_si64(samples + 2 * writePoint, _mm_castps_si128(_mm_mul_ps(state, gain)));
        const __m128 read = _mm_castsi128_ps(_mm_loadu_si64(samples + 2 * ((writePoint - distance) & mask)));
        const __m128 out = _mm_sub_ps(_mm_add_ps(read, one), one);
        _mm_store_ss(outLeft + i, out);
        _mm_store_ss(outRight + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    stateLeft = _mm_cvtss_f32(state);
    stateRight = _mm_cvtss_f32(_mm_shuffle_ps(state, state, _MM_SHUFFLE(1, 1, 1, 1)));
}

void StereoPreDelay::clear() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
}

} // namespace Znt
