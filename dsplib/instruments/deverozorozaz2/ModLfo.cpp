/*
 * Plays a sequence of shaped segments as a modulation signal, one value per tick. start picks the
 * first step and position; next smooths the output towards the current shape, advances the
 * position and, once that passes 1, changes step under the loop and end rules. The parameter block
 * is read live through params, with counter copies showing when derived values are stale. start or
 * startFrom must run before next, because params is null until then.
 */
#include "dsplib/instruments/deverozorozaz2/ModLfo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/shared/Lfo.h"

namespace Fenn::Q7M {

namespace {

constexpr std::array<float, 21> ratioSteps = {
    1.0f / 32.0f, 1.0f / 24.0f, 1.0f / 16.0f, 1.0f / 12.0f, 1.0f / 8.0f, 1.0f / 6.0f, 1.0f / 4.0f,
    1.0f / 3.0f,  1.0f / 2.0f,  1.0f / 1.5f,  1.0f,         1.5f,        2.0f,        3.0f,
    4.0f,         6.0f,         8.0f,         12.0f,        16.0f,       24.0f,       32.0f};

/** g(h) = h - 1.5h^3 + 0.5h^5 scaled by 64/21, so that the curve reaches 1 at h = 0.5. */
float curve(float h) noexcept
{
    const float h2 = h * h;
    return (64.0f / 21.0f) * h * (1.0f + h2 * (-1.5f + 0.5f * h2));
}

} // namespace

// Shapes 3 to 20 come in threes over the ranges 0..1, -1..0 and -1..1, built on x, the bent ramps
// a and b, and their inversions. At x = 0.5, a is about 0.69, so shape 11 gives about 0.38. From
// 21 on they are pulses filling the first eighth or quarter of the step.
float ModLfo::shapeValue(std::int32_t shape, float x) noexcept
{
    const float a = curve(0.5f * x);
    const float b = curve(0.5f * (1.0f - x));
    switch (shape)
    {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return -1.0f;
    case 3: return x;
    case 4: return x - 1.0f;
    case 5: return 2.0f * x - 1.0f;
    case 6: return 1.0f - x;
    case 7: return -x;
    case 8: return 1.0f - 2.0f * x;
    case 9: return a;
    case 10: return a - 1.0f;
    case 11: return 2.0f * a - 1.0f;
    case 12: return b;
    case 13: return b - 1.0f;
    case 14: return 2.0f * b - 1.0f;
    case 15: return 1.0f - a;
    case 16: return -a;
    case 17: return 1.0f - 2.0f * a;
    case 18: return 1.0f - b;
    case 19: return -b;
    case 20: return 1.0f - 2.0f * b;
    case 21: return x < 0.125f ? 1.0f : 0.0f;
    case 22: return x < 0.125f ? 1.0f : -1.0f;
    case 23: return x < 0.125f ? -1.0f : 0.0f;
    case 24: return x < 0.125f ? -1.0f : 1.0f;
    case 25: return x < 0.25f ? 1.0f : 0.0f;
    case 26: return x < 0.25f ? 1.0f : -1.0f;
    case 27: return x < 0.25f ? -1.0f : 0.0f;
    case 28: return x < 0.25f ? -1.0f : 1.0f;
    default: return 0.0f;
    }
}

float ModLfo::currentShape() const noexcept
{
    const std::int32_t k = std::clamp(step, 0, ModLfoParams::numSteps - 1);
    return shapeValue(params->shapes[static_cast<std::size_t>(k)], position);
}

void ModLfo::computeTotals() noexcept
{
    totalBeats = totalTime = 0.0f;
    for (std::int32_t k = 0; k < params->loopEnd; ++k)
    {
        totalBeats += params->beats[static_cast<std::size_t>(k)] / params->rate;
        totalTime += params->timeMs[static_cast<std::size_t>(k)] / params->rate;
    }
    lengthCopy = params->lengthCounter;
}

void ModLfo::computeSmoothing() noexcept
{
    const float t = params->smoothTime;
    if (t > 49.0f)
    {
        smoothing = 1.0f;
        return;
    }
    // A smaller smoothTime smooths more: 10 at 1000 ticks per second gives y = 0.0101 and a
    // coefficient near 0.062. The added 0.1 keeps the output moving when smoothTime is 0.
    const float y = (t + 0.1f) / tickRate;
    smoothing = y * ((y * y - y) * 17.7f + 6.28f);
}

float ModLfo::effectiveSpeed(bool snap) const noexcept
{
    const float s = std::clamp(speed * modulation, 0.02f, 50.0f);
    if (!snap || params->speedContinuous)
        return s;
    // Rounds down to a ratio, so 1.4 becomes 1; speeds below 1/32 get 1/32.
    float snapped = ratioSteps.front();
    for (float r : ratioSteps)
        if (r <= s)
            snapped = r;
    return snapped;
}

// Share of the step covered per tick: speed 1, 120 bpm, 1000 ticks per second and 0.25 beats give
// 0.008, so 125 ticks. The index is clamped because step can be 16 on the tick that ends the
// sequence.
float ModLfo::stepIncrement(float s, float tempoBpm) const noexcept
{
    const auto k = static_cast<std::size_t>(std::clamp(step, 0, ModLfoParams::numSteps - 1));
    if (synced)
        return s * tempoBpm / (tickRate * 60.0f) / params->beats[k];
    return s * 1000.0f / tickRate / params->timeMs[k];
}

bool ModLfo::loopAllowed() const noexcept
{
    const std::int32_t mode = params->repeatMode;
    if (mode == ModLfoParams::repeatForever)
        return true;
    if (mode == ModLfoParams::repeatHeld)
        return !released;
    if (mode == 0)
        return false;
    return repeatCount < mode; // "N" (mode N - 1) plays the section N times in all
}

void ModLfo::setUpFade() noexcept
{
    if (noFade)
    {
        fading = false;
        fadeGain = fadeTarget = 1.0f;
        return;
    }
    setUpModulatorFade(params->fade, tickTime, fading, fadeGain, fadeTarget, fadeStep);
}

float ModLfo::start(const ModLfoParams* parameters, bool retrigger, bool withoutFade, float ticksPerSecond,
                    float tempoBpm, double songPosition) noexcept
{
    params = parameters;
    released = finished = modulationChanged = false;
    repeatCount = 0;
    output = 0.0f;
    modulation = 1.0f;
    tickRate = ticksPerSecond;
    tickTime = 1.0f / ticksPerSecond;
    // Copied, so a change of Sync reaches this LFO only at its next start.
    synced = params->synced;
    noFade = withoutFade;
    computeTotals();

    step = 0;
    position = 0.0f;
    const std::int32_t mode = params->triggerMode;
    if (mode == ModLfoParams::BeatSync)
    {
        const double length = synced ? totalBeats : totalTime;
        const double at = synced ? songPosition : songPosition / tempoBpm * 60000.0;
        if (length > 0.0)
        {
            // Folds the song position into one pass up to loopEnd and looks for the step it falls
            // in. With steps of 1 and 0.5 beats at rate 1, song beat 4.25 folds to 1.25, which is
            // step 1 at position 0.5.
            const double p = std::fmod(at, length);
            double begin = 0.0;
            for (std::int32_t k = 0; k < params->loopEnd; ++k)
            {
                const auto i = static_cast<std::size_t>(k);
                const double size = (synced ? params->beats[i] : params->timeMs[i]) / params->rate;
                if (begin + size > p)
                {
                    step = k;
                    position = static_cast<float>((p - begin) / size);
                    break;
                }
                begin += size;
            }
        }
    }
    else if (mode == ModLfoParams::Free && retrigger)
    {
        const float r1 = randomUnipolar();
        const float r2 = randomUnipolar();
        // Draws a step inside the loop section: loopStart 3, loopEnd 6 and r1 = 0.5 give index 4.
        // The clamp covers a draw of 1 with loopEnd 16.
        step = static_cast<std::int32_t>(static_cast<float>(params->loopEnd - params->loopStart + 1) * r1) +
               params->loopStart - 1;
        step = std::clamp(step, 0, ModLfoParams::numSteps - 1);
        position = r2;
    }

    speed = params->rate;
    increment = stepIncrement(speed, tempoBpm);
    computeSmoothing();
    output = smoothing * currentShape();
    changeCopy = params->changeCounter;
    speedCopy = params->speedCounter;
    setUpFade();
    return output * fadeGain;
}

float ModLfo::startFrom(const ModLfo& other) noexcept
{
    *this = other;
    // Uses the noFade and params just copied, so the copy has to come first.
    setUpFade();
    return output * fadeGain;
}

void ModLfo::setSpeedModulation(float m) noexcept
{
    const float factor = freeRateFactor(m);
    if (factor != modulation)
    {
        modulation = factor;
        modulationChanged = true;
    }
}

float ModLfo::next(float tempoBpm) noexcept
{
    if (params->lengthCounter != lengthCopy)
        computeTotals();
    stepModulatorFade(fading, fadeGain, fadeTarget, fadeStep);
    if (finished)
        return fadeGain * output;

    output += (currentShape() - output) * smoothing;
    position += increment;
    if (position > 1.0f)
    {
        ++step;
        const float r = randomBipolar();
        const float d = 2.0f * params->drift * r;
        // Drift is symmetric as a ratio: with drift 0.5, r = 1 doubles the speed and r = -1 halves
        // it. The next line pulls the result a quarter of the way back to rate, so that the drift
        // cannot wander off.
        speed = r > 0.0f ? speed * (1.0f + d) : speed / (1.0f - d);
        speed = 0.75f * speed + 0.25f * params->rate;
        // The loop is tested before the end, otherwise a section closing on the last step would
        // finish instead of repeating. Once repeats are used up, or a held note is released, the
        // steps after loopEnd play until stepCount.
        if (step >= params->loopEnd && loopAllowed())
        {
            step = params->loopStart - 1;
            ++repeatCount;
        }
        if (step >= params->stepCount)
        {
            finished = true;
        }
        else
        {
            const float oldIncrement = increment;
            increment = stepIncrement(effectiveSpeed(false), tempoBpm);
            // Carries the overshoot over as a fraction of a tick: 1.01 at an old increment of 0.02
            // is half a tick, which becomes 0.005 at a new increment of 0.01.
            position = (position - 1.0f) / oldIncrement * increment;
        }
    }
    if (params->changeCounter != changeCopy || modulationChanged)
    {
        if (params->speedCounter != speedCopy)
            speed = params->rate;
        computeSmoothing();
        increment = stepIncrement(effectiveSpeed(true), tempoBpm);
        changeCopy = params->changeCounter;
        modulationChanged = false;
    }
    return fadeGain * output;
}

} // namespace Fenn::Q7M
