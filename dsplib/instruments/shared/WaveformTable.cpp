/*
 * Builds the wave as a compile-time constant, computing the first half cycle from the polynomial
 * and mirroring it for the second, so data() only hands out a pointer.
 */
#include "dsplib/instruments/shared/WaveformTable.h"

#include <array>
#include <cstddef>

namespace Fenn::Q7M {

namespace {

constexpr std::array<float, WaveformTable::size> buildTable()
{
    std::array<float, WaveformTable::size> table{};
    constexpr std::int32_t half = WaveformTable::size / 2;
    for (std::int32_t i = 0; i <= half; ++i)
    {
        const double v = static_cast<double>(i) / half;
        table[static_cast<std::size_t>(i)] =
            static_cast<float>(32.0 / 21.0 * v * (v - 1.0) * (v - 2.0) * (v * v - 2.0 * v - 1.0));
    }
    // Entry 5001 is the negative of entry 4999, and so on up to 9999 from 1, which makes both
    // halves match exactly.
    for (std::int32_t i = half + 1; i < WaveformTable::size; ++i)
        table[static_cast<std::size_t>(i)] = -table[static_cast<std::size_t>(WaveformTable::size - i)];
    return table;
}

constexpr std::array<float, WaveformTable::size> table = buildTable();

} // namespace

const float* WaveformTable::data() noexcept
{
    return table.data();
}

} // namespace Fenn::Q7M
