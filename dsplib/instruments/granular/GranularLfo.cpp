/*
 * Steps a phase from -1 towards 1 and turns it into the LFO's output. tick() first waits out the
 * delay, then wraps and advances the phase, reads the shape and scales it by the ramp level.
 * start() sets up the state for a note; setShape() and setOneShot() change a running LFO without
 * moving its phase.
 */
#include "dsplib/instruments/granular/GranularLfo.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/granular/GranularParameters.h"

namespace Fenn::Q7M::Granular {

bool GranularLfo::isRandom() const noexcept
{
    return shape == Random1 || shape == Random2;
}

void GranularLfo::draw() noexcept
{
    previous = current;
    current = randomUnipolar();
}

void GranularLfo::start(std::int32_t newShape, bool oneShot_, float increment_, std::int32_t delay,
                        std::int32_t rampTicks) noexcept
{
    phase = -1.0f;
    done = false;
    rampLevel = 0.0f;
    shape = newShape;
    if (isRandom())
        draw();
    oneShot = oneShot_;
    increment = increment_;
    delayTicks = delay;
    if (rampTicks > 0)
    {
        rampStep = 1.0f / static_cast<float>(rampTicks);
    }
    else
    {
        rampLevel = 1.0f;
        rampStep = 0.0f;
    }
}

void GranularLfo::setShape(std::int32_t newShape) noexcept
{
    const bool changed = newShape != shape;
    shape = newShape;
    if (changed && isRandom())
        draw();
}

void GranularLfo::setOneShot(bool on) noexcept
{
    oneShot = on;
    if (!on)
        done = false;
}

float GranularLfo::tick() noexcept
{
    if (delayTicks > 0)
    {
        --delayTicks;
        return 0.0f;
    }
    float b = phase;
    if (b >= 1.0f)
    {
        if (oneShot)
            done = true;
        b -= 2.0f;
        if (isRandom())
            draw();
    }
    // The phase runs on even while a finished one-shot holds its value, so switching one-shot off
    // resumes wherever the phase has got to.
    phase = b + increment;
    if (done)
        return heldOutput;
    const float d = 1.0f - std::fabs(b);
    float v = 0.0f;
    switch (shape)
    {
    // Two parabolas stand in for the sine: b = -0.5 gives 1, b = 0 gives 0.5 and b = 0.5 gives 0.
    case Sine: v = 0.5f - 2.0f * b * d; break;
    case Triangle: v = d; break;
    case RampUp: v = (b + 1.0f) * 0.5f; break;
    case RampDown: v = 1.0f - (b + 1.0f) * 0.5f; break;
    case Square: v = b < 0.0f ? 0.0f : 1.0f; break;
    case Random1: v = current; break;
    // Moves in a straight line from previous at b = -1 to current at b = 1, so successive cycles
    // join without a jump.
    case Random2: v = current + (previous - current) * (1.0f - b) * 0.5f; break;
    default:
    {
        // With 4 steps, b = 0 gives j = 2, the third step.
        const auto j = static_cast<std::int32_t>((b + 1.0f) * stepCount * 0.5f);
        v = stepValues[std::clamp(j, 0, maxSteps - 1)];
        break;
    }
    }
    const float out = v * rampLevel;
    heldOutput = out;
    rampLevel += rampStep;
    if (rampLevel > 1.0f)
    {
        rampLevel = 1.0f;
        rampStep = 0.0f;
    }
    return out;
}

} // namespace Fenn::Q7M::Granular
