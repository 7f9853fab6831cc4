#pragma once

#include <cmath>

namespace Znt {

// The parameter smoother of the engine's effect voices: a one-pole glide of a gain,
// a ratio or a delay towards its target, so that parameter changes do not click.
// While moving it costs one multiply-add per sample; after each block the voice
// asks it to settle, which snaps it onto its target once it is within 0.2 % of the
// last jump, so that later blocks run at exactly the target with no glide at all.
// Audio thread (the voice that owns it).
struct Dezipper
{
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float threshold = 1e-6f;
    bool settled = true;

    /**
     * The coefficient of a glide over a time in ms (its time constant is ms / 2 pi):
     * 0, a jump, when the time is not above 0. A negative time from a state would
     * give a coefficient above 1, a glide that runs away.
     */
    static float coefficientFor(float milliseconds, float sampleRate) noexcept
    {
        return milliseconds > 0.0f ? std::exp(-6.2831855f / (milliseconds * 0.001f * sampleRate)) : 0.0f;
    }

    /** A new target: the glide starts from where it is now. */
    void setTarget(float value) noexcept
    {
        target = value;
        const float distance = std::fabs(value - current) * 0.002f;
        threshold = static_cast<double>(distance) < 1e-6 ? 1e-6f : distance;
        settled = value == current;
    }

    /** One sample of the glide; call only while not settled. */
    float next() noexcept
    {
        current = target + (current - target) * coefficient;
        return current;
    }

    /** After a gliding block: close enough to the target ends the glide there. */
    void settle() noexcept
    {
        if (threshold > std::fabs(target - current))
        {
            settled = true;
            current = target;
        }
        else
        {
            // A decaying distance must not turn denormal.
            current = (current + 1e-24f) - 1e-24f;
        }
    }

    /** Jumps onto the target. */
    void snap() noexcept
    {
        current = target;
        settled = true;
    }
};

} // namespace Znt
