#include "modules/reverbs/StereoPreDelay.h"

#include "dspblocks/delay/TappedDelayLine.h"

#include <algorithm>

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
    const float b = coefficient, w = weight;
    float l = stateLeft, r = stateRight;
    for (; i < frames; ++i)
    {
        l = ((b * l + w * left[i]) + 1.0f) - 1.0f;
        r = ((b * r + w * right[i]) + 1.0f) - 1.0f;
        writePoint = (writePoint + 1) & mask;
        float* const in = samples + 2 * writePoint;
        in[0] = l * 0.6f;
        in[1] = r * 0.6f;
        const float* const out = samples + 2 * ((writePoint - distance) & mask);
        outLeft[i] = (out[0] + 1.0f) - 1.0f;
        outRight[i] = (out[1] + 1.0f) - 1.0f;
    }
    stateLeft = l;
    stateRight = r;
}

void StereoPreDelay::clear() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
}

} // namespace Znt
