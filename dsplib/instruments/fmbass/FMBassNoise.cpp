/*
 * Draws one bipolar random number per sample and passes it through the colour shaping that reset
 * prepares.
 */
#include "dsplib/instruments/fmbass/FMBassNoise.h"

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

void FMBassNoise::reset(std::int32_t colour, float fs) noexcept
{
    setColour(colour);
    clear();
    setRate(fs);
}

float FMBassNoise::next() noexcept
{
    return shape(randomBipolar());
}

} // namespace Fenn::Q7M
