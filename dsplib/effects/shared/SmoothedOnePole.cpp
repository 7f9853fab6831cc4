/*
 * Designs a one-pole filter on the biquad's storage: target_.b1 carries its coefficient and
 * highpass_ picks the response.
 */
#include "dsplib/effects/shared/SmoothedOnePole.h"

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

void SmoothedOnePole::reset() noexcept
{
    SmoothedBiquad::reset();
}

void SmoothedOnePole::design(bool reset, float cutoff, float sampleRate, bool highpass) noexcept
{
    target_.b1 = Q7Effect::onePoleCoefficient(cutoff / sampleRate);
    highpass_ = highpass ? 1 : 0;
    setSampleRate(sampleRate);
    // Qualified because the parameter hides the method's name.
    if (reset)
        SmoothedBiquad::reset();
}

} // namespace Fenn::Q7M
