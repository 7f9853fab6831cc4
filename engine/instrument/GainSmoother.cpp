/*
 * Sets how close counts as arrived for each new target and ends the approach on the control tick.
 */
#include "engine/instrument/GainSmoother.h"

namespace Znt {

void GainSmoother::setTarget(float value) noexcept
{
    target = value;
    // From 0 to 1 the threshold is 0.002.
    snapThreshold = Tamber::Dsp::OnePoleGlide::thresholdFor<double>(value, current);
    done = value == current;
}

void GainSmoother::settle() noexcept
{
    if (Tamber::Dsp::OnePoleGlide::arrived(snapThreshold, current, target))
    {
        snap();
        return;
    }
    current = Tamber::Dsp::OnePoleGlide::flushed(current);
}

} // namespace Znt
