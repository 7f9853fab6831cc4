#pragma once

#include <cmath>
#include <cstdint>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

/**
    An LFO of the tape-style modulations, whose rate wanders at random around its
    nominal rate: every few cycles it takes a new target within ±octaves (a triangular
    spread, the sum of two draws), towards which its owner glides the running rate.
*/
struct WanderingLfo
{
    float phase = 0.0f;         ///< cycles, 0..1
    float nominal = 1.0f;       ///< Hz, from the rate parameter
    float wanderTarget = 1.0f;  ///< Hz, where the running rate glides to
    float rate = 1.0f;          ///< Hz, running
    float octaves = 0.0f;       ///< wander range
    std::int32_t countdown = 1; ///< samples to the next wander step

    /** Counts a sample down; when the countdown runs out, draws a new target and waits
        1 / (stepsPerCycle × target) seconds (one second at the most) for the next. */
    void wander(float sampleRate, float stepsPerCycle) noexcept
    {
        if (--countdown > 0)
            return;
        const float u1 = randomBipolar();
        const float u2 = randomBipolar();
        wanderTarget = nominal * std::exp2(0.5f * (u1 + u2) * octaves);
        const float perSecond = stepsPerCycle * wanderTarget;
        const float samples = perSecond > 1.0f ? sampleRate / perSecond : sampleRate;
        countdown = samples >= 1.0f && samples < 2.0e9f ? static_cast<std::int32_t>(samples) : 1;
    }

    /** The running rate and its target back at the nominal rate. */
    void settle() noexcept { rate = wanderTarget = nominal; }
};

} // namespace Fenn::Q7M
