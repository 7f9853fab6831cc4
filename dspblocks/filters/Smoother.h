#pragma once

#include <cmath>

namespace Tamber::Dsp {

// One glided value of a voice (a cutoff, a resonance, a knob): a one-pole low-pass
// towards its target that settles, and then stops costing anything, once it is
// within 0.2 % of the last jump. A settled smoother lets its owner compute what
// depends on it once per block instead of once per sample.
// A plain value type: no allocation, no lock; used on its voice's thread.
class Smoother
{
public:
    /**
     * The per-step coefficient for a glide time in ms at rate steps per second; 0 (a jump)
     * when the time is not above 0: a negative time from a settings file would give a
     * coefficient above 1, a glide that runs away from its target.
     */
    static float coefficientFor(float milliseconds, float rate) noexcept
    {
        return milliseconds > 0.0f ? std::exp(-6.2831855f / (milliseconds * 0.001f * rate)) : 0.0f;
    }

    /** The coefficient of one step, from coefficientFor. */
    void setCoefficient(float value) noexcept { coefficient = value; }
    float getCoefficient() const noexcept { return coefficient; }

    /** A new target: the settle threshold becomes 0.2 % of the jump (at least 1e-6). */
    void setTarget(float value) noexcept
    {
        target = value;
        threshold = std::fabs(value - current) * 0.002f;
        if (threshold < 1e-6f)
            threshold = 1e-6f;
        settled = value == current;
    }

    /** Jumps to the target at once and settles. */
    void snap() noexcept
    {
        current = target;
        settled = true;
    }

    /** One step towards the target (the caller steps only while it is not settled). */
    float step() noexcept
    {
        current = target + (current - target) * coefficient;
        return current;
    }

    /**
     * After a block of steps: close enough settles on the target; otherwise the value
     * is flushed so that a long glide does not end in denormals.
     */
    void settle() noexcept
    {
        settled = threshold > std::fabs(target - current);
        if (settled)
            current = target;
        else
            current = (current + 1e-24f) - 1e-24f;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    float getThreshold() const noexcept { return threshold; }
    bool isSettled() const noexcept { return settled; }

private:
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float threshold = 1e-6f;
    bool settled = true;
};

} // namespace Tamber::Dsp
