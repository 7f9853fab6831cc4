#include "dspblocks/oscillators/WaveTable.h"

namespace Fenn::Q7M {

namespace {

constexpr std::array<float, WaveTable::size + 2> makeWaveTable()
{
    std::array<float, WaveTable::size + 2> entries{};
    for (std::int32_t k = 0; k < WaveTable::size; ++k)
    {
        const double x = -2.0 + 0.0004 * k;
        const double x3 = x * x * x;
        entries[static_cast<std::size_t>(k)] = static_cast<float>((32.0 * x - 12.0 * x3 + x3 * x * x) / 21.0);
    }
    entries[WaveTable::size] = entries[0];
    entries[WaveTable::size + 1] = entries[1];
    return entries;
}

} // namespace

// Computed by the compiler: no start-up work and no order-of-initialisation question.
constinit const std::array<float, WaveTable::size + 2> WaveTable::table = makeWaveTable();

} // namespace Fenn::Q7M
