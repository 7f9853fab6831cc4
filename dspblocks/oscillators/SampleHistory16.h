#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    A ring of 16 samples for band-limited step corrections: the owner adds into slots
    relative to index, reads and zeroes the slot at index and advances it (wrapping
    from 15 to 0).
*/
struct SampleHistory16
{
    static constexpr std::int32_t size = 16;

    float samples[size] = {};
    std::int32_t index = 0; // wraps from 15 to 0

    /** Zeroes the 16 samples and the index. */
    void clear() noexcept { *this = SampleHistory16(); }
};

} // namespace Fenn::Q7M
