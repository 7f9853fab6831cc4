#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorNoise.h"

#include <algorithm>

#include "dsplib/core/Q7Effect.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

void OscillatorNoise::prepare(std::int32_t colour, float sampleRate) noexcept
{
    setColour(std::clamp(colour, 0, static_cast<std::int32_t>(Violet)));
    setRate(sampleRate, &Q7Effect::onePoleCoefficient);
}

float OscillatorNoise::next() noexcept
{
    return shape(randomBipolar());
}

} // namespace Fenn::Q7M
