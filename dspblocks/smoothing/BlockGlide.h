#pragma once

#include "dspblocks/smoothing/BlockRamp.h"

namespace Fenn::Q7M {

/**
    A value that glides to its target by a straight ramp per block (the DSP blocks'
    linear block ramp), under the names the delays, vocal and beat effects read: value
    is what the samples use, target where setParameter wants it. Runs on the audio
    thread; the target may be written by setParameter between blocks.
*/
struct BlockGlide
{
    float value = 0.0f;  ///< what the samples use
    float target = 0.0f; ///< where setParameter wants it
    float step = 0.0f;   ///< added per sample during the current block

    /** Starts the block's ramp towards the target. */
    void startBlock(float smoothing) noexcept { startBlockTowards(target, smoothing); }

    /** Starts the block's ramp towards another goal (a fade to 0, an effective target). */
    void startBlockTowards(float goal, float smoothing) noexcept { BlockRamp::startRamp(value, step, goal, smoothing); }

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
