#include "dspblocks/smoothing/ParameterSmoother.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

ParameterSmoother::ParameterSmoother(float value) noexcept : current(value), target(value) {}

void ParameterSmoother::reset(float value) noexcept
{
    current = target = value;
    settled = true;
    step = &ParameterSmoother::idleStep;
}

void ParameterSmoother::setSampleRate(float rate) noexcept
{
    sampleRate = rate;
    updateCoefficient();
}

void ParameterSmoother::setTime(float ms) noexcept
{
    timeMs = ms;
    updateCoefficient();
}

void ParameterSmoother::updateCoefficient() noexcept
{
    const float samples = timeMs / 1000.0f * sampleRate;
    // A glide shorter than a sample (or a zero rate) jumps: a coefficient above 1 would
    // overshoot, and above 2 the glide would grow without end.
    coefficient = samples > 1.0f ? 1.0f / samples : 1.0f;
}

void ParameterSmoother::updateThreshold() noexcept
{
    const float ulp = std::fabs(std::nextafter(target, 2.0f * target) - target);
    threshold = std::max(2.0f * ulp, 0.01f * std::fabs(target - current));
}

bool ParameterSmoother::updateSettled() noexcept
{
    settled = threshold >= std::fabs(target - current);
    return settled;
}

void ParameterSmoother::setTarget(float value) noexcept
{
    if (value == target)
        return;
    target = value;
    updateThreshold();
    if (updateSettled())
    {
        current = value;
        step = &ParameterSmoother::idleStep;
    }
    else
    {
        step = &ParameterSmoother::approachStep;
    }
}

void ParameterSmoother::approachStep() noexcept
{
    const float next = current + (target - current) * coefficient;
    // Close to the target a step can be smaller than the float spacing: the value would
    // then stay where it is for good, so it arrives instead.
    const bool stalled = next == current;
    current = next;
    if (stalled || std::fabs(target - current) <= threshold)
    {
        settled = true;
        current = target;
        step = &ParameterSmoother::idleStep;
    }
}

} // namespace Fenn::Q7M
