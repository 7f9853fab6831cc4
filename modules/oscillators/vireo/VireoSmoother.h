#pragma once

#include <algorithm>
#include <cmath>

namespace Znt::Osc {

// A one-pole glide of one value of the Vireo voice (a frequency or a waveform
// level), stepped per internal step and judged once per block: it is done once the
// remaining distance is below 0.2 % of the last jump, and then plays its target.
struct VireoSmoother
{
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float tolerance = 0.0f;
    bool done = true;

    /** A new target; done at once when it equals the current value. */
    void setTarget(float value) noexcept
    {
        target = value;
        tolerance = std::max(0.002f * std::fabs(value - current), 0.000001f);
        done = value == current;
    }

    /** One step: the value to use. */
    float step() noexcept
    {
        if (done)
            return target;
        current = target + (current - target) * coefficient;
        return current;
    }

    /** At the end of a block: done when close enough; values too small for a float flush to 0. */
    void endBlock() noexcept
    {
        if (done)
            return;
        done = tolerance > std::fabs(target - current);
        current = done ? target : (current + 1e-24f) - 1e-24f;
    }

    /** At the target at once. */
    void snap() noexcept
    {
        current = target;
        done = true;
    }
};

} // namespace Znt::Osc
