/*
 * Produces one control value per sample. tick adds a pending jump, wraps the phase, reads shapeAt
 * there and only then advances, so phase may stand at 1 or above until the next tick. For the two
 * random shapes the wrap also draws a new value, which ties their changes to the cycle.
 */
#include "dsplib/instruments/miniclone/MiniCloneLfo.h"

#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

// The step patterns: four values over the quarters of a cycle, or three over its thirds.
constexpr float fourSteps[6][4] = {
    {0.0f, 0.5f, 1.0f, 0.5f},
    {1.0f / 3.0f, 0.5f, 5.0f / 6.0f, 0.5f},
    {5.0f / 12.0f, 0.5f, 17.0f / 24.0f, 0.5f},
    {5.0f / 12.0f, 0.5f, 13.0f / 24.0f, 0.5f},
    {1.0f / 3.0f, 0.5f, 5.0f / 8.0f, 0.5f},
    {3.0f / 8.0f, 0.5f, 2.0f / 3.0f, 0.5f},
};
constexpr float threeSteps[6][3] = {
    {0.0f, 0.5f, 1.0f},
    {1.0f / 3.0f, 0.5f, 5.0f / 6.0f},
    {5.0f / 12.0f, 0.5f, 17.0f / 24.0f},
    {5.0f / 12.0f, 0.5f, 13.0f / 24.0f},
    {1.0f / 3.0f, 0.5f, 5.0f / 8.0f},
    {3.0f / 8.0f, 0.5f, 2.0f / 3.0f},
};

} // namespace

void MiniCloneLfo::drawRandom() noexcept
{
    previousRandom = random;
    random = randomUnipolar();
}

float MiniCloneLfo::shapeAt(float x) const noexcept
{
    switch (shape)
    {
    case RampUp: return (x + 1.0f) * 0.5f;
    case RampDown: return 1.0f - (x + 1.0f) * 0.5f;
    case Triangle: return std::fabs(x);
    // Two parabolas stand in for the sine: x = 0.5 gives 0.5 + 1 * 0.5 = 1, x = -0.5 gives 0.
    case Sine: return 0.5f + 2.0f * x * (1.0f - std::fabs(x));
    case Square: return x < 0.0f ? 0.0f : 1.0f;
    case Random1: return random;
    // At x = -1 this is previousRandom, and it nears random as x nears 1, so the next draw joins
    // on without a step.
    case Random2: return random + (previousRandom - random) * (1.0f - x) * 0.5f;
    default: break;
    }
    if (shape >= Steps1 && shape < Steps7)
    {
        const float* v = fourSteps[shape - Steps1];
        return x < -0.5f ? v[0] : x < 0.0f ? v[1] : x < 0.5f ? v[2] : v[3];
    }
    if (shape >= Steps7 && shape < NumShapes)
    {
        const float* v = threeSteps[shape - Steps7];
        return x < -1.0f / 3.0f ? v[0] : x < 1.0f / 3.0f ? v[1] : v[2];
    }
    return 0.5f;
}

float MiniCloneLfo::tick() noexcept
{
    float x = phase + pendingJump;
    pendingJump = 0.0f;
    if (x >= 1.0f)
    {
        // One subtraction is enough while phase plus jump stays below 3.
        x -= 2.0f;
        if (shape == Random1 || shape == Random2)
            drawRandom();
    }
    phase = x + increment;
    output = (shapeAt(x) - 0.5f) * depth + 0.5f;
    return output;
}

} // namespace Fenn::Q7M
