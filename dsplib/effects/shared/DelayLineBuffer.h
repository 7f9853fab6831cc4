#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    The storage of an effect's delay line: length samples plus a few guard places after
    them (copies of the first ones, so that interpolating reads run past the end
    without a wrap test). Sized and cleared from setStreamInfo, reallocated only when
    the size changes; the audio thread only reads and writes it.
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
        const std::int32_t size = std::max(samples, 0) + std::max(guard, 0);
        if (size != allocated || !storage)
        {
            storage.reset();
            storage = std::make_unique<float[]>(static_cast<std::size_t>(size));
            allocated = size;
        }
        lineLength = std::max(samples, 0);
        std::fill_n(storage.get(), allocated, 0.0f);
    }

    float* data() noexcept { return storage.get(); }
    const float* data() const noexcept { return storage.get(); }

    /** The samples before the guard places. */
    std::int32_t length() const noexcept { return lineLength; }

private:
    std::unique_ptr<float[]> storage;
    std::int32_t lineLength = 0;
    std::int32_t allocated = 0;
};

} // namespace Fenn::Q7M
