#pragma once

#include "dspblocks/noise/ColouredNoise.h"

#include <cstdint>

namespace Fenn::Q7M {

/**
    The oscillator's noise source in four colours (pink, white, blue and violet), one draw
    of the library's per-thread generator per output sample. Not yet DC-blocked. Plain
    value; the voice's audio thread owns it.
*/
class OscillatorNoise : public ColouredNoise<NoiseSum::WhiteFirst>
{
public:
    /** The colour (clamped) and its filter coefficients at the stream rate. */
    void prepare(std::int32_t colour, float sampleRate) noexcept;

    /** One sample of the colour. */
    float next() noexcept;
};

} // namespace Fenn::Q7M
