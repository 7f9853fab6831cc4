#pragma once

#include "dspblocks/random/RandomState.h"

#include <cstdint>

namespace Znt::Osc {

// The Vireo voice's noise: white, pink (three leaky sums of draws) or a red random
// walk reflected at ±1, from the process-wide random state (lock-free; two threads
// drawing at once only change the sequence).
struct VireoNoise
{
    enum Colour : std::int32_t
    {
        White = 0,
        Pink = 1,
        Red = 2
    };

    float walk = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;

    /** One sample of colour; any other colour is silent. */
    float sample(std::int32_t colour) noexcept
    {
        switch (colour)
        {
        case White: return Tamber::nextRandomBipolar() * 0.999f;
        case Pink:
        {
            const float r1 = Tamber::nextRandomBipolar();
            const float r2 = Tamber::nextRandomBipolar();
            const float r3 = Tamber::nextRandomBipolar();
            const float r4 = Tamber::nextRandomBipolar();
            b0 = 0.99765f * b0 + 0.099046f * r1;
            b1 = 0.963f * b1 + 0.2965164f * r2;
            b2 = 0.57f * b2 + 1.0526913f * r3;
            return b0 + b1 + b2 + 0.1848f * r4;
        }
        case Red: return stepWalk(0.1f * Tamber::nextRandomBipolar());
        default: return 0.0f;
        }
    }

    /** The red walk by d; a step that would leave [−1, 1] goes the other way. */
    float stepWalk(float d) noexcept
    {
        float w = walk + d;
        if (w > 1.0f || w < -1.0f)
            w -= 2.0f * d;
        walk = w;
        return w;
    }

    void reset() noexcept { walk = b0 = b1 = b2 = 0.0f; }
};

} // namespace Znt::Osc
