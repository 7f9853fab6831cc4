#pragma once

#include <cmath>

namespace Tamber::Dsp {

// A value glided towards its target by a one-pole step per sample (a gain, a mix, a
// delay time, a cutoff): while moving it costs one multiply-add per step; after a
// block its owner asks it to settle, which snaps it onto the target once it is within
// 0.2 % of the last jump (at least 1e-6), so that later blocks run at exactly the
// target and the owner can compute what depends on it once per block.
//
// The statics are the whole arithmetic, for owners that keep the state under names
// of their own (the effects' dry/wet mix, the instrument's gains); the names the
// system uses elsewhere (Smoother, Dezipper, VireoSmoother, GainSmoother) are this
// block. A plain value type: no allocation, no lock; used on its owner's audio thread.
struct OnePoleGlide
{
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float threshold = 1e-6f;
    bool settled = true;

    /** The per-step coefficient of a glide whose time is steps steps (time constant steps / 2 pi). */
    static float coefficientOver(float steps) noexcept { return std::exp(-6.2831855f / steps); }

    /**
     * The coefficient for a glide time in ms at rate steps per second; 0 (a jump) when the
     * time is not above 0: a negative time from a settings file or a state would give a
     * coefficient above 1, a glide that runs away from its target.
     */
    static float coefficientFor(float milliseconds, float rate) noexcept
    {
        return milliseconds > 0.0f ? coefficientOver(milliseconds * 0.001f * rate) : 0.0f;
    }

    /**
     * The settle threshold of a jump from current to value: 0.2 % of it, at least 1e-6.
     * Distance is the precision the distance is taken in (the instrument's gains take it
     * in double and round once); NaN stays NaN, which never settles.
     */
    template <class Distance = float>
    static float thresholdFor(float value, float current) noexcept
    {
        const Distance distance =
            std::fabs(static_cast<Distance>(value) - static_cast<Distance>(current)) * static_cast<Distance>(0.002);
        return distance < static_cast<Distance>(1e-6) ? 1e-6f : static_cast<float>(distance);
    }

    /** One step from current towards target. */
    static float approach(float current, float target, float coefficient) noexcept
    {
        return target + (current - target) * coefficient;
    }

    /** Whether current is close enough to target to settle there. */
    static bool arrived(float threshold, float current, float target) noexcept
    {
        return threshold > std::fabs(target - current);
    }

    /** A value still on its way, flushed so that a long glide does not end in denormals. */
    static float flushed(float value) noexcept { return (value + 1e-24f) - 1e-24f; }

    /** A new target: the glide starts from where it is now; settled at once when equal. */
    void setTarget(float value) noexcept
    {
        target = value;
        threshold = thresholdFor(value, current);
        settled = value == current;
    }

    /** One step of the glide; call only while not settled. */
    float next() noexcept
    {
        current = approach(current, target, coefficient);
        return current;
    }

    /** After a gliding block: close enough snaps onto the target (true); otherwise the value is flushed. */
    bool settle() noexcept
    {
        if (arrived(threshold, current, target))
        {
            snap();
            return true;
        }
        current = flushed(current);
        return false;
    }

    /** Jumps onto the target. */
    void snap() noexcept
    {
        current = target;
        settled = true;
    }
};

} // namespace Tamber::Dsp
