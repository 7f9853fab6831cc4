/*
 * Limits the requested colour to the range 0 to Violet, then filters one bipolar random draw per
 * sample into that colour.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorNoise.h"

#include <algorithm>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

void OscillatorNoise::prepare(std::int32_t colour, float sampleRate) noexcept
{
    setColour(std::clamp(colour, 0, static_cast<std::int32_t>(Violet)));
    setRate(sampleRate);
}

float OscillatorNoise::next() noexcept
{
    return shape(randomBipolar());
}

} // namespace Fenn::Q7M
