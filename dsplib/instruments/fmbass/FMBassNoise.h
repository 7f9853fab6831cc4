#pragma once

#include "dspblocks/noise/ColouredNoise.h"

#include <cstdint>

namespace Fenn::Q7M {

/**
    The FM bass voice's coloured noise (pink, white, blue and violet, in the order of the
    "Noise Colour" menu), one draw of the library's per-thread generator per sample. One
    per channel; a plain value type on the voice's audio thread.
*/
struct FMBassNoise : ColouredNoise<NoiseSum::WhiteLast>
{
    /** Takes the colour, clears the states and computes the coefficients for the rate fs. */
    void reset(std::int32_t colour, float fs) noexcept;
    /** The next sample, about -1..1. */
    float next() noexcept;
};

} // namespace Fenn::Q7M
