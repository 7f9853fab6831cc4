/*
 * Produces a stepped random control signal. start binds the parameter block and makes the first
 * draw, then next advances one control step: it fades, leaks the held value, smooths the output
 * toward it and decides whether a new draw is due. Time and Sync count a phase, while Beat-Sync
 * watches the song position for grid crossings. After those draws drift changes rateScale, which
 * affects the timing of later ones. start must run before next, since next reads the block without
 * a null check.
 */
#include "dsplib/instruments/shared/RandomMod.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/shared/Lfo.h"

namespace Fenn::Q7M {

namespace {

/** The one-pole coefficient of a normalised frequency w, with 6.28 for 2 pi. */
float coefficient(float w) noexcept
{
    // The polynomial approximates 1 - exp(-2 pi w) for small w: w = 0.01 gives about 0.061.
    return w * (6.28f + 17.7f * (w * w - w));
}

} // namespace

void RandomMod::updateSmoothing() noexcept
{
    smoothingHz = params->smoothingHz;
    // Above 49 Hz the output follows the held value at once. The added 0.1 Hz keeps the
    // coefficient above zero at full smoothing, so the output still moves.
    smoothCoef = smoothingHz > 49.0f ? 1.0f : coefficient((smoothingHz + 0.1f) * dt);
}

void RandomMod::updateLeak() noexcept
{
    leakHz = params->leakHz;
    // Below 0.1 Hz the factor is exactly 1 and the held value does not decay.
    leakFactor = leakHz < 0.1f ? 1.0f : 1.0f - coefficient(leakHz * dt);
}

void RandomMod::draw() noexcept
{
    switch (params->polarity)
    {
    case 0: target = randomBipolar(); break;
    case 1: target = randomUnipolar(); break;
    case 2: target = -randomUnipolar(); break;
    default: break;
    }
    // held decays by the leak from here on, while target keeps the value as drawn.
    held = target;
    ++draws;
}

void RandomMod::drift(float factor) noexcept
{
    const float d = randomBipolar();
    const float a = params->drift * factor * d;
    // Opposite draws give reciprocal steps: a = 0.5 multiplies by 1.5 and a = -0.5 divides by 1.5.
    rateScale = d > 0.0f ? rateScale * (1.0f + a) : rateScale / (1.0f - a);
    // Pulls the scale a quarter of the way back to 1 (1.5 becomes 1.375), so the wander does not
    // run off, and then limits it.
    rateScale = std::max(0.02f, std::min(50.0f, 0.75f * rateScale + 0.25f));
}

float RandomMod::start(RandomModParams* block, bool, bool noFade_, float controlRate_, float tempoBpm, float) noexcept
{
    params = block;
    controlRate = controlRate_;
    dt = 1.0f / controlRate_;
    noFade = noFade_;
    phase = 0.0f;
    rateMultiplier = 1.0f;
    hasPreviousPosition = false;
    modeSeen = params->mode;
    beatsPerStep = tempoBpm / (controlRate * 60.0f);
    increment = 1000.0f * dt / params->timeMs;
    updateSmoothing();
    updateLeak();
    draw();
    // The output starts on the drawn value instead of gliding up from an old one.
    output = held = target;
    rateScale = divisionScale = 1.0f;
    effectiveDivision = params->division;
    if (noFade)
    {
        fading = false;
        fadeLevel = fadeTarget = 1.0f;
    }
    else
    {
        setUpModulatorFade(params->fade, dt, fading, fadeLevel, fadeTarget, fadeStep);
    }
    return target * fadeLevel;
}

float RandomMod::next(float position, float tempoBpm) noexcept
{
    modeSeen = params->mode;
    stepModulatorFade(fading, fadeLevel, fadeTarget, fadeStep);
    // Note mode skips leak and smoothing, but the fade has already been stepped and still shapes
    // the held value.
    if (modeSeen == RandomModParams::Note)
        return fadeLevel * output;
    effectiveDivision = divisionScale * params->division / rateMultiplier;
    beatsPerStep = tempoBpm / (controlRate * 60.0f);
    // Phase per control step: with dt = 0.001 and 500 ms it is 0.002, so a cycle takes about 500
    // steps. Beat-Sync gets 0, as it does not use the phase.
    auto incrementNow = [&] {
        if (modeSeen == RandomModParams::Time)
            return rateMultiplier * rateScale * dt * 1000.0f / params->timeMs;
        if (modeSeen == RandomModParams::Sync)
            return rateMultiplier * rateScale * beatsPerStep / params->division;
        return 0.0f;
    };
    increment = incrementNow();
    // The coefficients are recomputed only when the block's value has changed since the last step.
    if (params->smoothingHz != smoothingHz)
        updateSmoothing();
    if (params->leakHz != leakHz)
        updateLeak();
    held *= leakFactor;
    output += (held - output) * smoothCoef;
    if (modeSeen == RandomModParams::BeatSync)
    {
        // A step that follows the previous one starts where that one ended: the caller's
        // rounded positions are not exactly a step apart, and position - beatsPerStep could
        // put one grid line before both steps, which then drew twice.
        const bool follows =
            hasPreviousPosition && std::fabs(position - beatsPerStep - previousPosition) <= 0.5f * beatsPerStep;
        const float from = follows ? previousPosition : position - beatsPerStep;
        previousPosition = position;
        hasPreviousPosition = true;
        const auto before = static_cast<std::int64_t>(from / effectiveDivision);
        const auto now = static_cast<std::int64_t>(position / effectiveDivision);
        // Compares grid cell numbers: with a division of 1, a step from 3.9 to 4.1 goes from cell
        // 3 to 4 and draws. A step over several lines still draws once.
        if (before != now)
        {
            draw();
            drift(2.0f);
            // Snaps the wandering scale to a power of two, so the division is only halved or
            // doubled in whole steps.
            divisionScale = rateScale > 3.0f     ? 4.0f
                            : rateScale > 1.5f   ? 2.0f
                            : rateScale < 0.33f  ? 0.25f
                            : rateScale < 0.666f ? 0.5f
                                                 : 1.0f;
            effectiveDivision = divisionScale * params->division;
        }
    }
    else
    {
        phase += increment;
        if (phase > 1.0f)
        {
            draw();
            drift(4.0f);
            // Subtracting 1 keeps the overshoot, so the average rate stays exact.
            phase -= 1.0f;
            // For example 2.4 becomes 2, and 0.3 becomes 1/3 because 3.33 rounds to 3.
            if (modeSeen == RandomModParams::Sync)
            {
                // Synced draws keep to musical ratios of the division.
                if (rateScale >= 1.0f)
                    rateScale = std::round(rateScale);
                else
                    rateScale = 1.0f / std::round(1.0f / rateScale);
            }
            increment = incrementNow();
        }
    }
    return fadeLevel * output;
}

// Call it after start, which resets the multiplier to 1; the next control step picks it up.
void RandomMod::setRateModulation(float m) noexcept
{
    const bool synced = params && (params->mode == RandomModParams::Sync || params->mode == RandomModParams::BeatSync);
    rateMultiplier = synced ? syncedRateRatio(m) : freeRateFactor(m);
}

// The block pointer is copied too, so both modulators then read the same parameters.
float RandomMod::copyFrom(const RandomMod& other) noexcept
{
    *this = other;
    return fadeLevel * output;
}

} // namespace Fenn::Q7M
