#pragma once

#include <cmath>

namespace Fenn::Q7M {

/**
    A value that glides to its target block by block, as the modulation effects smooth
    their gains and times. At the start of a block the per-sample step is fixed as
    (target - current) × the effect's smoothing step; because that step is at most
    1 / block size the value never passes its target inside a block, and across blocks
    it approaches exponentially (about 1/32 s). A step below 1e-6 snaps the value to
    its target, so a settled value is exact.
*/
struct BlockSmoothedValue
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;

    /** Fixes this block's step; answers whether the value still moves. */
    bool startBlock(float smoothingStep) noexcept
    {
        step = (target - current) * smoothingStep;
        if (std::abs(step) < 1e-6f)
        {
            current = target;
            step = 0.0f;
            return false;
        }
        return true;
    }

    /** startBlock for a time in samples, which counts as moving only while it is
        audibly off: more than a tenth of a sample plus 0.1 % from its target. */
    bool startTimeBlock(float smoothingStep) noexcept
    {
        return startBlock(smoothingStep) && std::abs(target - current) > 0.001f * current + 0.1f;
    }

    void advance() noexcept { current += step; }

    /** Moves by a share of the step (some times glide at half or a quarter speed). */
    void advance(float share) noexcept { current += share * step; }

    void jump() noexcept
    {
        current = target;
        step = 0.0f;
    }
};

} // namespace Fenn::Q7M
