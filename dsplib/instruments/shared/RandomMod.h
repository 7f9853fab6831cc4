#pragma once

#include <cstdint>

#include "dsplib/instruments/shared/RandomModParams.h"

namespace Fenn::Q7M {

/**
    A running random modulator of the virtual-analog instruments: at a rate given as a
    time, a synced division or the beat grid it draws a value (bipolar, up or down), lets
    it leak toward 0 and smooths it with a one-pole; the rate wanders by the drift. In
    Note mode it draws once at start and holds. Plain value type on the instrument's audio
    thread; next runs once per control step.
*/
struct RandomMod
{
    /** Draws the first value and sets the fade up; answers it faded. The second and last
        arguments play no part. */
    float start(RandomModParams* params, bool ignored, bool noFade, float controlRate, float tempoBpm,
                float ignoredPosition) noexcept;
    /** One control step at the musical position (beats) and tempo; answers the faded output. */
    float next(float songPositionBeats, float tempoBpm) noexcept;
    /** Rate modulation m (-1..1), as the LFO's. */
    void setRateModulation(float m) noexcept;
    float value() const noexcept { return fadeLevel * output; }
    /** Takes over other's whole state (its fade too); answers the faded output. */
    float copyFrom(const RandomMod& other) noexcept;

    RandomModParams* params = nullptr;
    float phase = 0.0f;
    float increment = 0.0f;
    float controlRate = 44100.0f;
    float beatsPerStep = 0.0f;
    float output = 0.0f;
    float target = 0.0f;
    float held = 0.0f;
    float smoothingHz = 0.0f;
    float leakHz = 0.0f;
    float dt = 1.0f / 44100.0f;
    float smoothCoef = 1.0f;
    float leakFactor = 1.0f;
    bool fading = false;
    float fadeLevel = 1.0f;
    float fadeTarget = 1.0f;
    float fadeStep = 0.0f;
    float rateScale = 1.0f;
    float divisionScale = 1.0f;
    float effectiveDivision = 1.0f;
    std::int32_t modeSeen = 0;
    bool noFade = false;
    float rateMultiplier = 1.0f;
    /** The position of the last Beat-Sync step, once there was one since start. */
    float previousPosition = 0.0f;
    bool hasPreviousPosition = false;
    /** Draws so far (what tests count). */
    std::int64_t draws = 0;

private:
    void draw() noexcept;
    void drift(float factor) noexcept;
    void updateSmoothing() noexcept;
    void updateLeak() noexcept;
};

} // namespace Fenn::Q7M
