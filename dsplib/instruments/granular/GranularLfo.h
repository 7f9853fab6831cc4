#pragma once

#include <cstdint>

namespace Fenn::Q7M::Granular {

/**
    One LFO of a granular voice, stepped once per control tick: a phase running from -1
    to 1 read through one of eight shapes (LfoShapeKind), after an optional delay and
    under a rising ramp; a one-shot LFO holds its last value after one cycle. The random
    shapes draw from the library's per-thread generator at every cycle start.

    Threads: the rendering thread of its voice.
*/
class GranularLfo
{
public:
    static constexpr std::int32_t maxSteps = 16;

    /** Starts a note: phase -1, the delay and ramp in ticks (a ramp of 0 is at full level at once). */
    void start(std::int32_t shape, bool oneShot, float increment, std::int32_t delayTicks,
               std::int32_t rampTicks) noexcept;
    /** One control tick: the LFO's output (0 during the delay). */
    float tick() noexcept;

    /** A new shape; a random shape that is newly chosen draws a fresh value. */
    void setShape(std::int32_t newShape) noexcept;
    /** Phase step per tick (2 x cycles per tick, at most 1). */
    void setIncrement(float newIncrement) noexcept { increment = newIncrement; }
    /** Switching one-shot off lets a finished LFO run again. */
    void setOneShot(bool on) noexcept;
    /** The Pitch Stepper's steps: count 2..16 and each value 0..1. */
    void setStepCount(float count) noexcept { stepCount = count; }
    void setStepValue(std::int32_t j, float v) noexcept { stepValues[j] = v; }

    std::int32_t getShape() const noexcept { return shape; }
    float getIncrement() const noexcept { return increment; }
    bool isDone() const noexcept { return done; }

private:
    bool isRandom() const noexcept;
    void draw() noexcept;

    float increment = 0.0f;
    float phase = -1.0f;
    float current = 0.0f;
    float previous = 0.0f;
    std::int32_t shape = 0;
    float heldOutput = 0.0f;
    bool oneShot = false;
    bool done = false;
    float rampLevel = 0.0f;
    float rampStep = 0.0f;
    std::int32_t delayTicks = 0;
    float stepCount = 2.0f;
    float stepValues[maxSteps] = {};
};

} // namespace Fenn::Q7M::Granular
