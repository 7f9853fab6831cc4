/*
 * Runs an LFO as a phase accumulator whose shape value is multiplied by a separate fade level.
 * start or copyFrom must bind a parameter block before next is called, since next reads the rate
 * through that pointer. Each step advances the fade, then the phase, then evaluates the shape;
 * rate modulation only scales the phase increment.
 */
#include "dsplib/instruments/shared/Lfo.h"

#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

constexpr float rateRatios[12] = {1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f, 24.0f, 32.0f};

float ratioAt(float position) noexcept
{
    // Beyond -1..1 (or NaN) the modulation holds at the table's ends.
    if (!(position >= 0.0f))
        return rateRatios[0];
    const auto i = static_cast<std::int32_t>(position);
    return rateRatios[i > 11 ? 11 : i];
}

} // namespace

float lfoSine(float phase) noexcept
{
    const float x = 2.0f * phase - 1.0f;
    const float x2 = x * x;
    return 3.047619f * (x - 1.5f * x2 * x + 0.5f * x2 * x2 * x);
}

// For example, k = 0.6 fades in over 4 s and k = 0.3 fades out over 3.6 s. A fade no longer than
// one step gets a full step of 1 or -1, which also avoids dividing by zero at k = 0.
void setUpModulatorFade(float k, float dt, bool& fading, float& fadeLevel, float& fadeTarget, float& fadeStep) noexcept
{
    if (k > 0.505f)
    {
        fading = true;
        fadeLevel = 0.0f;
        fadeTarget = 1.0f;
        const float seconds = 40.0f * (k - 0.5f);
        fadeStep = dt < seconds ? dt / seconds : 1.0f;
    }
    else if (k < 0.495f)
    {
        fading = true;
        fadeLevel = 1.0f;
        fadeTarget = 0.0f;
        // Fade 0 lasts no time at all: the first step silences the modulator.
        const float seconds = 40.0f * k * k;
        fadeStep = dt < seconds ? -dt / seconds : -1.0f;
    }
    else
    {
        fading = false;
        fadeLevel = fadeTarget = 1.0f;
    }
}

void stepModulatorFade(bool& fading, float& fadeLevel, float fadeTarget, float fadeStep) noexcept
{
    if (!fading)
    {
        fadeLevel = fadeTarget;
        return;
    }
    fadeLevel += fadeStep;
    // Less than one step remains, so the level snaps to the target instead of overshooting it on
    // the next call.
    if (std::fabs(fadeStep) > std::fabs(fadeLevel - fadeTarget))
    {
        fadeLevel = fadeTarget;
        fading = false;
    }
}

float syncedRateRatio(float m) noexcept
{
    return m >= 0.0f ? ratioAt(11.0f * m + 0.5f) : 1.0f / ratioAt(0.5f - 11.0f * m);
}

// Both branches meet at 1 for m = 0 and mirror each other: 0.25 gives 9, -0.25 gives 1/9.
float freeRateFactor(float m) noexcept
{
    return m > 0.0f ? 1.0f + 32.0f * m : 1.0f / (1.0f - 32.0f * m);
}

float Lfo::shapeAt(float p) const noexcept
{
    switch (params ? params->shape : 0)
    {
    case 1: return p < 0.5f ? 4.0f * p - 1.0f : 1.0f - 4.0f * (p - 0.5f);
    case 2: return p < 0.5f ? -1.0f : 1.0f;
    case 3: return 2.0f * p - 1.0f;
    case 4: return 1.0f - 2.0f * p;
    default: return lfoSine(p);
    }
}

void Lfo::setUpFade() noexcept
{
    if (noFade)
    {
        fading = false;
        fadeLevel = fadeTarget = 1.0f;
        return;
    }
    setUpModulatorFade(params->fade, dt, fading, fadeLevel, fadeTarget, fadeStep);
}

float Lfo::start(LfoParams* block, bool randomStart, bool noFade_, float controlRate_, float tempoBpm,
                 float songPosition) noexcept
{
    params = block;
    controlRate = controlRate_;
    dt = 1.0f / controlRate_;
    noFade = noFade_;
    rateMultiplier = 1.0f;
    sync = params->sync;
    phase = 0.0f;
    if (params->mode == LfoParams::BeatSync)
    {
        // Song position and division share one unit, beats: position 5 with division 4 starts at
        // phase 0.25. Unsynced, beats become seconds first: 4 beats at 120 BPM are 2 s, so 1.25 Hz
        // gives 2.5 cycles and phase 0.5. Without a tempo the phase stays 0.
        if (sync)
            phase = std::fmod(songPosition, params->division) / params->division;
        else if (tempoBpm > 0.0f)
            phase = std::fmod(songPosition / tempoBpm * 60.0f * params->rateHz, 1.0f);
        // A position before the song's start still starts within the cycle.
        if (phase < 0.0f)
            phase += 1.0f;
    }
    else if (params->mode == LfoParams::Free && randomStart)
    {
        phase = randomUnipolar();
    }
    value = shapeAt(phase);
    setUpFade();
    return value * fadeLevel;
}

// Phase, last value and rate multiplier carry on from other, but the fade restarts, and it runs
// even if other was started with noFade. Both then share one parameter block.
float Lfo::copyFrom(const Lfo& other) noexcept
{
    *this = other;
    if (params == nullptr)
        return 0.0f;
    sync = params->sync;
    noFade = false;
    setUpFade();
    return value * fadeLevel;
}

float Lfo::next(float, float tempoBpm) noexcept
{
    // Synced, tempo / 60 / division is the cycle rate: 120 BPM with division 4 runs at 0.5 Hz.
    // Multiplying by dt turns it into phase per step.
    const float inc = sync ? tempoBpm * (1.0f / 60.0f) / params->division * dt * rateMultiplier
                           : params->rateHz * dt * rateMultiplier;
    stepModulatorFade(fading, fadeLevel, fadeTarget, fadeStep);
    phase += inc;
    if (phase >= 1.0f)
        phase -= 1.0f;
    // Only a rate beyond the control rate steps a whole cycle; keep the phase in the cycle.
    if (!(phase >= 0.0f && phase < 1.0f))
        phase = phase >= 0.0f ? phase - std::floor(phase) : 0.0f;
    value = shapeAt(phase);
    return fadeLevel * value;
}

void Lfo::setRateModulation(float m) noexcept
{
    rateMultiplier = params && params->sync ? syncedRateRatio(m) : freeRateFactor(m);
}

} // namespace Fenn::Q7M
