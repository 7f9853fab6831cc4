#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/patch/synth/ModMatrix.h"

namespace Fenn::Q7M {

/** The matrix destination code the classic instrument base does not know: the voice's detune. */
inline constexpr std::int32_t detuneDestination = ModMatrix::numDestinations;

/** The destination menu of the classic instruments that add "Detune" to the base's
    nineteen destinations (one object, shared by every instance). */
const kxParameterType& detuneDestinationMenu();

/** Whether matrix entry i (0..79) is a destination column. */
constexpr bool isDestinationColumn(std::int32_t i) noexcept
{
    return i >= 0 && i % ModMatrix::numColumns == ModMatrix::DestinationColumn;
}

} // namespace Fenn::Q7M
