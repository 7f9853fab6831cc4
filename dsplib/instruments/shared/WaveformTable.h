#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    One cycle of a fixed wave close to -sin(2 pi i / 10000) in 10000 entries: each half
    cycle is a quintic (zero at 0 and 5000, -1 at 2500, +1 at 7500), so the wave is cheap
    to build exactly and bends a little toward the start of each half. The drum voice's
    oscillators and the FM bass read it; it is built at compile time and never changes,
    so any thread may read it.

    A phase in cycles reads entry (phase + 10) x 10000 truncated and the next entry (both
    modulo 10000), linearly interpolated: phases a little below 0 read correctly, and a
    phase that grows within a block needs no wrapping until the block ends.
*/
class WaveformTable
{
public:
    /** Entries of one cycle. */
    static constexpr std::int32_t size = 10000;

    /** The entries, size of them. */
    static const float* data() noexcept;

    /** Entry i, 0 <= i < size. */
    static float entry(std::int32_t i) noexcept { return data()[i]; }

    /** The wave at phase (cycles, -10 < phase < 200000). */
    static float read(float phase) noexcept { return readTable(data(), phase); }

    /** Another table of size entries, read the same way (a wave derived from this one). */
    static float readTable(const float* table, float phase) noexcept
    {
        float x = (phase + 10.0f) * static_cast<float>(size);
        // Outside the range (or NaN) a phase reads entry 0 rather than past the table.
        if (!(x >= 0.0f && x < 2.0e9f))
            x = 0.0f;
        const auto whole = static_cast<std::int32_t>(x);
        const float fraction = x - static_cast<float>(whole);
        const std::int32_t i = whole % size;
        const std::int32_t j = i + 1 == size ? 0 : i + 1;
        return table[i] + (table[j] - table[i]) * fraction;
    }
};

} // namespace Fenn::Q7M
