#pragma once

#include <cmath>

namespace Fenn::Q7M {

/**
    A value that glides to its target by a straight ramp per block: at the start of a
    block the step is a fixed fraction of the distance left (the effect's smoothing
    step), and it is added once per sample. A step too small to hear snaps the value to
    its goal, so a settled value is exact and costs nothing. Runs on the audio thread;
    the target may be written by setParameter between blocks.
*/
struct BlockGlide
{
    float value = 0.0f;   ///< what the samples use
    float target = 0.0f;  ///< where setParameter wants it
    float step = 0.0f;    ///< added per sample during the current block

    /** Starts the block's ramp towards the target. */
    void startBlock(float smoothing) noexcept { startBlockTowards(target, smoothing); }

    /** Starts the block's ramp towards another goal (a fade to 0, an effective target). */
    void startBlockTowards(float goal, float smoothing) noexcept
    {
        step = (goal - value) * smoothing;
        if (std::abs(step) < 1e-6f)
        {
            value = goal;
            step = 0.0f;
        }
    }

    /** One sample of the ramp. */
    void advance() noexcept { value += step; }

    /** Jumps to the target: set-up and silence, where nothing is heard. */
    void settle() noexcept
    {
        value = target;
        step = 0.0f;
    }
};

} // namespace Fenn::Q7M
