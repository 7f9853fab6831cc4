/*
 * Computes one turn of the sine at compile time and hands out a pointer to it for the
 * interpolating readers.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/ModelSineTable.h"

#include <array>
#include <cstddef>

#include "dspblocks/oscillators/ConstantTrig.h"

namespace Fenn::Q7M {

namespace {

constexpr std::array<float, ModelSineTable::size + 2> buildTable()
{
    std::array<float, ModelSineTable::size + 2> table{};
    for (std::int32_t i = 0; i < ModelSineTable::size; ++i)
        table[static_cast<std::size_t>(i)] =
            static_cast<float>(constantSine(2.0 * constantPi * i / ModelSineTable::size));
    // Two guards are needed: in turn, a tiny negative x can round to 1.0, and at then reads
    // entries 1024 and 1025.
    table[ModelSineTable::size] = table[0];
    table[ModelSineTable::size + 1] = table[1];
    return table;
}

constexpr auto table = buildTable();

} // namespace

const float* ModelSineTable::data() noexcept
{
    return table.data();
}

} // namespace Fenn::Q7M
