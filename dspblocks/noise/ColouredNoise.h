#pragma once

#include "dspblocks/filters/OnePoleCoefficient.h"

#include <cstdint>

namespace Fenn::Q7M {

/**
    The order in which a colour's terms are added. The same sum, rounded differently:
    each instrument keeps the order its sound was made with.
*/
enum class NoiseSum : std::int32_t
{
    WhiteLast,  ///< pink: the three sums, then white; blue: the 10900, 2570 and 414 Hz parts, then white
    WhiteFirst, ///< pink: white, then the three sums; blue: white, then the 414, 2570 and 10900 Hz parts
};

/**
    White noise shaped into four colours: pink (three leaky sums, an economy filter),
    white, blue (white lifted by three one-pole high-pass parts at 10900, 2570 and
    414 Hz) and violet (white minus a one-pole low-pass at 20000 Hz). The owner draws
    the white value and passes it to shape(). The colours share the filter states, so a
    colour change without clear() carries them over. Plain value; the voice's audio
    thread owns it.
*/
template <NoiseSum order>
class ColouredNoise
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

    /** The colour played; a value outside the menu plays white. */
    void setColour(std::int32_t newColour) noexcept { colour = newColour; }

    /** The coefficients of the high- and low-pass parts at the stream rate. */
    void setRate(float sampleRate) noexcept
    {
        c10900 = onePoleCoefficient(10900.0f / sampleRate);
        c2570 = onePoleCoefficient(2570.0f / sampleRate);
        c414 = onePoleCoefficient(414.0f / sampleRate);
        c20000 = onePoleCoefficient(20000.0f / sampleRate);
    }

    /** Clears the filter states. */
    void clear() noexcept { s0 = s1 = s2 = 0.0f; }

    /** One sample of the colour from a white value w in [-1, 1). */
    float shape(float w) noexcept
    {
        switch (colour)
        {
        case Pink:
            s0 = 0.99765f * s0 + 0.099046f * w;
            s1 = 0.963f * s1 + 0.2965164f * w;
            s2 = 0.57f * s2 + 1.0526913f * w;
            if constexpr (order == NoiseSum::WhiteLast)
                return 0.312f * (s0 + s1 + s2 + 0.1848f * w);
            else
                return (0.1848f * w + s0 + s1 + s2) * 0.312f;
        case Blue:
            s0 += (w - s0) * c10900;
            s1 += (w - s1) * c414;
            s2 += (w - s2) * c2570;
            if constexpr (order == NoiseSum::WhiteLast)
                return 2.0808096f * (w - s0) + 0.34130466f * (w - s2) + 0.16313572f * (w - s1) + 0.13530478f * w;
            else
                return 0.13530478f * w + 0.16313572f * (w - s1) + 0.34130466f * (w - s2) + 2.0808096f * (w - s0);
        case Violet: s0 += (w - s0) * c20000; return (w - s0) * 5.8f;
        default: return w;
        }
    }

private:
    std::int32_t colour = Pink;
    float c10900 = 0.0f, c2570 = 0.0f, c414 = 0.0f, c20000 = 0.0f;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
};

} // namespace Fenn::Q7M
