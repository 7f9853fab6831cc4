#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The FM bass voice's coloured noise: pink (an economy filter of white noise), white,
    blue and violet (white noise with its lows taken away). One per channel; a plain
    value type on the voice's audio thread.
*/
struct FMBassNoise
{
    /** Colours, in the order of the "Noise Colour" menu. */
    enum Colour : std::int32_t
    {
        Pink = 0,
        White,
        Blue,
        Violet,
    };

    /** Takes the colour, clears the states and computes the coefficients for the rate fs. */
    void reset(std::int32_t colour, float fs) noexcept;
    /** The next sample, about -1..1. */
    float next() noexcept;

    std::int32_t colour = Pink;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    float coefficientA = 0.0f; ///< 10900 Hz
    float coefficientC = 0.0f; ///< 2570 Hz
    float coefficientB = 0.0f; ///< 414 Hz
    float coefficientD = 0.0f; ///< 20000 Hz
};

} // namespace Fenn::Q7M
