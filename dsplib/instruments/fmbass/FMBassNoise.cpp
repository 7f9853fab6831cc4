#include "dsplib/instruments/fmbass/FMBassNoise.h"
#include "dsplib/core/Q7Effect.h"

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

void FMBassNoise::reset(std::int32_t colour, float fs) noexcept
{
    setColour(colour);
    clear();
    setRate(fs, &Q7Effect::onePoleCoefficient);
}

float FMBassNoise::next() noexcept
{
    return shape(randomBipolar());
}

} // namespace Fenn::Q7M
