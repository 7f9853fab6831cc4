#pragma once

#include "dsplib/instruments/shared/LfoParams.h"

namespace Fenn::Q7M {

/** The LFO's polynomial sine at phase p (0..1): (64/21)(x - 1.5x³ + 0.5x⁵), x = 2p - 1;
    0 at 0, 0.5 and 1, -1 at 0.25 and +1 at 0.75 (an inverted sine). */
float lfoSine(float phase) noexcept;

/**
    A running LFO of the virtual-analog instruments: a phase that follows its LfoParams
    block at every step (free in Hz, or synced to a division of the beat), one of five
    bipolar shapes, and a fade level (0..1) set up at every start. An instrument keeps a
    free-running global one and one per voice; a voice starts its own or takes over the
    global one's state (copyFrom), as its trigger mode says. Plain value type, used on
    the instrument's audio thread; next is called controlRate times a second.
*/
struct Lfo
{
    /** Begins a cycle (the start phase from the trigger mode, see the block) and sets the
        fade up; answers the first faded value. */
    float start(LfoParams* params, bool randomStart, bool noFade, float controlRate, float tempoBpm,
                float songPosition) noexcept;
    /** Takes over other's state and sets the fade up anew from the block; answers the faded value. */
    float copyFrom(const Lfo& other) noexcept;
    /** One step at the tempo (beats per minute); answers the faded value. The first argument plays no part. */
    float next(float ignored, float tempoBpm) noexcept;
    /** Rate modulation m (-1..1): musical ratios up to ×32 and ×1/32 when synced, 1 + 32m (or 1/(1 - 32m)) when free.
     */
    void setRateModulation(float m) noexcept;
    /** The block's current shape at phase, without fade and without touching the state. */
    float shapeAt(float phase) const noexcept;

    LfoParams* params = nullptr;
    float controlRate = 44100.0f;
    float value = 0.0f; ///< last waveform value before the fade
    bool sync = false;
    float dt = 1.0f / 44100.0f;
    bool fading = false;
    float fadeLevel = 1.0f;
    float fadeTarget = 1.0f;
    float fadeStep = 0.0f;
    float phase = 0.0f; ///< 0 <= phase < 1
    float rateMultiplier = 1.0f;
    bool noFade = false;

private:
    void setUpFade() noexcept;
};

/** The fade of an LFO or random modulator started with fade value k (0..1) and step dt:
    a fade-in of 40 (k - 0.5) s above 0.505, a fade-out of 40 k² s below 0.495, else none. */
void setUpModulatorFade(float k, float dt, bool& fading, float& fadeLevel, float& fadeTarget, float& fadeStep) noexcept;

/** One fade step: the level moves by its step and stops at its target. */
void stepModulatorFade(bool& fading, float& fadeLevel, float fadeTarget, float fadeStep) noexcept;

/** The synced rate ratio of a rate modulation m (-1..1): 1 .. 32 up, 1 .. 1/32 down. */
float syncedRateRatio(float m) noexcept;

/** The free rate factor of a rate modulation m: 1 + 32m up, 1 / (1 - 32m) down. */
float freeRateFactor(float m) noexcept;

} // namespace Fenn::Q7M
