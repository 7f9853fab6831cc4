/*
 * Sizes and silences the delay lines of a chain of stages, whose times in seconds become whole
 * frames at the given rate.
 */
#include "dsplib/effects/reverb/StereoAllpassChain.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

void StereoAllpassChain::prepare(const float (&seconds)[numStages], float sampleRate)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate))
    {
        lineFrames = 0;
        for (auto& l : lines)
            l.clear();
        return;
    }
    std::int32_t longest = 1;
    for (int k = 0; k < numStages; ++k)
    {
        // At least one frame, however short the time: 5 ms at 48 kHz gives 240.
        delays[k] = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(seconds[k] * sampleRate)));
        longest = std::max(longest, delays[k]);
    }
    // Each stage's line holds its delay and the frame being written.
    lineFrames = longest + 1;
    // Every line gets the longest stage's length, so that one write index can serve them all.
    for (auto& l : lines)
        l.assign(static_cast<std::size_t>(2 * lineFrames), 0.0f);
    writeIndex = 0;
}

void StereoAllpassChain::clear() noexcept
{
    for (auto& l : lines)
        std::fill(l.begin(), l.end(), 0.0f);
    writeIndex = 0;
}

} // namespace Fenn::Q7M
