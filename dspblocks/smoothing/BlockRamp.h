#pragma once

#include <cmath>

namespace Fenn::Q7M {

/**
    A value that glides to its target by a straight ramp per block, as the library's
    effects smooth their gains, mixes and times: at the start of a block the per-sample
    step is fixed as (goal - current) × the effect's smoothing step, and it is added once
    per sample. Because that step is at most 1 / block size the value never passes its
    goal inside a block, and across blocks it approaches exponentially. A step below
    1e-6 snaps the value to its goal, so a settled value is exact and costs nothing.
    Runs on the audio thread; the target may be written between blocks.
*/
struct BlockRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;

    /** Fixes a block's step from value towards goal (the whole arithmetic, for owners that
        keep the value under a name of their own); answers whether the value still moves. */
    static bool startRamp(float& value, float& step, float goal, float smoothingStep) noexcept
    {
        step = (goal - value) * smoothingStep;
        if (std::abs(step) < 1e-6f)
        {
            value = goal;
            step = 0.0f;
            return false;
        }
        return true;
    }

    /** Fixes this block's step towards the target; answers whether the value still moves. */
    bool startBlock(float smoothingStep) noexcept { return startRamp(current, step, target, smoothingStep); }

    /** startBlock for a time in samples, which counts as moving only while it is
        audibly off: more than a tenth of a sample plus 0.1 % from its target. */
    bool startTimeBlock(float smoothingStep) noexcept
    {
        return startBlock(smoothingStep) && std::abs(target - current) > 0.001f * current + 0.1f;
    }

    void advance() noexcept { current += step; }

    /** Moves by a share of the step (some times glide at half or a quarter speed). */
    void advance(float share) noexcept { current += share * step; }

    /** Jumps to the target: set-up and silence, where nothing is heard. */
    void jump() noexcept
    {
        current = target;
        step = 0.0f;
    }
};

} // namespace Fenn::Q7M
