#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The oscillator's noise source in four colours, one draw of the library's per-thread
    generator per output sample: pink (three leaky sums), white, blue (white lifted by
    three one-pole high-pass parts) and violet (white minus a one-pole low-pass). Not yet
    DC-blocked. Plain value; the voice's audio thread owns it.
*/
class OscillatorNoise
{
public:
    /** Colours, in menu order. */
    enum Colour : std::int32_t
    {
        Pink = 0,
        White,
        Blue,
        Violet
    };

    /** The colour (clamped) and its filter coefficients at the stream rate. */
    void prepare(std::int32_t colour, float sampleRate) noexcept;

    /** Clears the filter states. */
    void clear() noexcept;

    /** One sample of the colour. */
    float next() noexcept;

    /** One sample of the colour from a given white value w in [-1, 1). */
    float shape(float w) noexcept;

private:
    std::int32_t colour = Pink;
    float c10900 = 0.0f, c2570 = 0.0f, c414 = 0.0f, c20000 = 0.0f;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
};

} // namespace Fenn::Q7M
