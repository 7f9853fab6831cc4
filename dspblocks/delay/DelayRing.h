#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Znt {

// A delay line of one channel: samples in a ring with a write index that wraps by
// comparing with the length (any length, not only powers of two). write stores a
// sample and moves the index on; tap reads back from it with linear interpolation.
// Effects that read with their own interpolators read samples and writeIndex
// directly. Starts as one silent sample; resize allocates (UI thread, processing
// held off), write and tap allocate nothing.
template <class Sample = float>
struct DelayRing
{
    std::vector<Sample> samples = std::vector<Sample>(1, Sample(0));
    std::int32_t writeIndex = 0;

    /** n samples: zeroed when already n, else resized keeping what remains (new ones silent); writes at 0. */
    void resize(std::size_t n)
    {
        if (samples.size() == n)
            clear();
        else
            samples.resize(n, Sample(0));
        writeIndex = 0;
    }

    /** Every sample to 0; the index stays. */
    void clear() noexcept { std::fill(samples.begin(), samples.end(), Sample(0)); }

    std::size_t size() const noexcept { return samples.size(); }

    /** Stores x at the write index and moves the index on, wrapping at the end. */
    void write(Sample x) noexcept
    {
        samples[static_cast<std::size_t>(writeIndex)] = x;
        ++writeIndex;
        if (writeIndex >= static_cast<std::int32_t>(samples.size()))
            writeIndex = 0;
    }

    /**
     * The sample back places before the write index (1: the last one written) and its
     * successor, weighted by fraction: a + (b - a) x fraction. back is at most the length.
     */
    Sample tap(std::int32_t back, Sample fraction) const noexcept
    {
        std::int32_t i = writeIndex - back;
        if (i < 0)
            i += static_cast<std::int32_t>(samples.size());
        const std::int32_t j = i + 1 < static_cast<std::int32_t>(samples.size()) ? i + 1 : 0;
        const Sample a = samples[static_cast<std::size_t>(i)];
        return a + (samples[static_cast<std::size_t>(j)] - a) * fraction;
    }
};

} // namespace Znt
