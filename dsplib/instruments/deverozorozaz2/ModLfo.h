#pragma once

#include <cstdint>

#include "dsplib/instruments/deverozorozaz2/ModLfoParams.h"

namespace Fenn::Q7M {

/**
    A running sixteen-step "Mod LFO" of DeveroZorozaZ2: a step index and a position in the
    step that advance at a rate from the step's length (a division of the beat or a time)
    and the speed (with drift from step to step and a modulation factor), a segment shape
    per step, a loop section repeated by its rule, a one-pole smoother and a fade. It
    follows its ModLfoParams block and freezes on its last value once it runs past the
    last step. Two per voice and two per instrument; a voice starts its own or copies a
    running one (startFrom) as the trigger mode says. Plain value type used on the
    instrument's audio thread; next runs at the caller's tick rate.
*/
struct ModLfo
{
    /** Starts the sequence (the start step from the trigger mode) and sets up the fade;
        answers the first faded value. */
    float start(const ModLfoParams* parameters, bool retrigger, bool withoutFade, float ticksPerSecond, float tempoBpm,
                double songPosition) noexcept;
    /** Takes over other's running state and sets the fade up anew; answers the faded value. */
    float startFrom(const ModLfo& other) noexcept;
    /** One tick at the tempo (beats per minute); answers the faded value. */
    float next(float tempoBpm) noexcept;
    /** Speed modulation m: factor 1 + 32m up, 1 / (1 - 32m) down. */
    void setSpeedModulation(float m) noexcept;
    /** The step playing (0-based), for display. */
    std::int32_t currentStep() const noexcept { return step; }
    /** The note was released: a "Held" loop ends at its next pass. */
    void release() noexcept { released = true; }

    /** Segment shape index (0..28; others give 0) at position x (0..1) in the step. */
    static float shapeValue(std::int32_t shape, float x) noexcept;

    const ModLfoParams* params = nullptr;
    std::int32_t step = 0;
    float position = 0.0f;
    float increment = 0.0f;
    float tickRate = 1000.0f;
    float tickTime = 0.001f;
    bool released = false;
    bool finished = false;
    float output = 0.0f;
    std::int32_t changeCopy = 0, speedCopy = 0, lengthCopy = 0;
    float speed = 1.0f;
    bool synced = false;
    float smoothing = 1.0f;
    bool fading = false;
    float fadeGain = 1.0f, fadeTarget = 1.0f, fadeStep = 0.0f;
    float modulation = 1.0f;
    bool modulationChanged = false;
    std::int32_t repeatCount = 0;
    float totalBeats = 0.0f, totalTime = 0.0f;
    bool noFade = false;

private:
    void computeTotals() noexcept;
    void computeSmoothing() noexcept;
    float effectiveSpeed(bool snap) const noexcept;
    float stepIncrement(float s, float tempoBpm) const noexcept;
    bool loopAllowed() const noexcept;
    void setUpFade() noexcept;
    float currentShape() const noexcept;
};

} // namespace Fenn::Q7M
