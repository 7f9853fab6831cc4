#pragma once

#include "dspblocks/delay/DelayRing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fenn::Q7M {

/**
    The storage of an effect's delay line: length samples plus a few guard places after
    them (copies of the first ones, so that interpolating reads run past the end
    without a wrap test). The samples of the delay ring block, whose index the effects
    keep themselves. Sized and cleared from setStreamInfo, reallocated only when the
    size changes; the audio thread only reads and writes it.
*/
class DelayLineBuffer
{
public:
    /** trunc(seconds × rate), or 0 for a rate that gives no usable line. */
    static std::int32_t samplesIn(float seconds, float rate) noexcept
    {
        const float samples = seconds * rate;
        return samples >= 1.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 0;
    }

    /** Sizes the line to length + guard floats (reallocating only when that changes) and clears it. Allocates. */
    void prepare(std::int32_t samples, std::int32_t guard)
    {
        const auto size = static_cast<std::size_t>(std::max(samples, 0) + std::max(guard, 0));
        if (size != ring.samples.size())
        {
            // The old line goes before the new one comes, so two never live at once.
            std::vector<float>().swap(ring.samples);
            ring.samples.resize(size, 0.0f);
        }
        else
            ring.clear();
        lineLength = std::max(samples, 0);
    }

    float* data() noexcept { return ring.samples.data(); }
    const float* data() const noexcept { return ring.samples.data(); }

    /** The samples before the guard places. */
    std::int32_t length() const noexcept { return lineLength; }

private:
    Znt::DelayRing<float> ring{std::vector<float>(), 0};
    std::int32_t lineLength = 0;
};

} // namespace Fenn::Q7M
