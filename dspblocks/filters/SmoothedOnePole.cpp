/*
 * Writes the cutoff's coefficient into the target b1 slot, which the one-pole steps read as k.
 */
#include "dspblocks/filters/SmoothedOnePole.h"

#include "dspblocks/filters/OnePoleCoefficient.h"

namespace Fenn::Q7M {

void SmoothedOnePole::reset() noexcept
{
    SmoothedBiquad::reset();
}

void SmoothedOnePole::design(bool reset, float cutoff, float sampleRate, bool highpass) noexcept
{
    target_.b1 = onePoleCoefficient(cutoff / sampleRate);
    // The type switches at once, even when the coefficient still has to glide.
    highpass_ = highpass ? 1 : 0;
    setSampleRate(sampleRate);
    if (reset)
        SmoothedBiquad::reset();
}

} // namespace Fenn::Q7M
