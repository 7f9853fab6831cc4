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
    if (i == frames)
        return;
    if (readsAhead(frames - i))
    {
        readAhead(outLeft + i, outRight + i, frames - i);
        Writer writer(*this);
        for (; i < frames; ++i)
            writer.write(left[i], right[i]);
        return;
    }
    // Each frame's write, then its read (which may be of that frame).
    Writer writer(*this);
    for (; i < frames; ++i)
    {
        writer.write(left[i], right[i]);
        const __m128 read = _mm_castsi128_ps(_mm_loadu_si64(samples + 2 * ((writer.position() - distance) & mask)));
        const __m128 out = _mm_sub_ps(_mm_add_ps(read, _mm_set1_ps(1.0f)), _mm_set1_ps(1.0f));
        _mm_store_ss(outLeft + i, out);
        _mm_store_ss(outRight + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }
}

void StereoPreDelay::readAhead(float* outLeft, float* outRight, int frames) const noexcept
{
    // The undamped tap: (v + 1) - 1 of what it reads.
    const float* const samples = ring.data();
    std::uint32_t at = (writePoint - distance) & mask;
    int i = 0;
    if (at + static_cast<std::uint32_t>(frames) < length)
    {
        // Four frames at a time where the reads do not wrap: two vectors of left and right
        // pairs, added to and taken from 1 and parted into the channels.
        const __m128 one = _mm_set1_ps(1.0f);
        const float* const from = samples + 2 * (at + 1);
        for (; i + 4 <= frames; i += 4)
        {
            const __m128 a = _mm_sub_ps(_mm_add_ps(_mm_loadu_ps(from + 2 * i), one), one);
            const __m128 b = _mm_sub_ps(_mm_add_ps(_mm_loadu_ps(from + 2 * i + 4), one), one);
            _mm_storeu_ps(outLeft + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(outRight + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        at += static_cast<std::uint32_t>(i);
    }
    for (; i < frames; ++i)
    {
        at = (at + 1) & mask;
        outLeft[i] = (samples[2 * at] + 1.0f) - 1.0f;
        outRight[i] = (samples[2 * at + 1] + 1.0f) - 1.0f;
    }
}

void StereoPreDelay::keep(std::uint32_t at, __m128 state) noexcept
{
    writePoint = at;
    stateLeft = _mm_cvtss_f32(state);
    stateRight = _mm_cvtss_f32(_mm_shuffle_ps(state, state, _MM_SHUFFLE(1, 1, 1, 1)));
}

void StereoPreDelay::clear() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
}

} // namespace Znt
