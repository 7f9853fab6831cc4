/*
 * Builds the shared sine table at compile time, so reading it needs no start-up step or lock.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorSineTable.h"

#include <array>
#include <cstddef>

#include "dspblocks/oscillators/ConstantTrig.h"

namespace Fenn::Q7M {

namespace {

constexpr std::array<float, OscillatorSineTable::size + 1> buildTable()
{
    std::array<float, OscillatorSineTable::size + 1> table{};
    for (std::int32_t i = 0; i < OscillatorSineTable::size; ++i)
        table[static_cast<std::size_t>(i)] =
            static_cast<float>(-constantSine(2.0 * constantPi * i / OscillatorSineTable::size));
    // An interpolated lookup between entries 9999 and 10000 reads this copy, so it needs no wrap
    // test.
    table[OscillatorSineTable::size] = table[0];
    return table;
}

constexpr auto table = buildTable();

} // namespace

const float* OscillatorSineTable::data() noexcept
{
    return table.data();
}

} // namespace Fenn::Q7M
