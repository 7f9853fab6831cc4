#pragma once

#include "dsplib/instruments/analoguepoly/AnaloguePolyImpulseRing.h"

namespace Fenn::Q7M {

/**
    AnaloguePoly's oscillator 2 (AnaloguePoly::SyncOscillator): a band-limited saw to
    pulse that oscillator 1 can hard-sync, blended with clocked, interpolated noise at
    the bottom of its shape range. Audio thread only.
*/
struct AnaloguePolySyncOscillator
{
    /** Lowest and highest ratio to oscillator 1 that hard sync lets through unchanged. */
    static constexpr float syncBelow = 0.988f;
    static constexpr float syncAbove = 1.096824f;

    void setShape(float x) noexcept;
    void reset() noexcept;
    /** Starts the cycle at x (0..1) with the waveform's value there. */
    void setPhase(float x) noexcept;
    /**
        One sample at increment f2. noise is this sample's noise value; resetPosition is
        oscillator 1's (-1 when it did not restart); f1 is oscillator 1's increment.
    */
    float process(float f2, float noise, float resetPosition, bool sync, float f1) noexcept;

    /** The increment hard sync plays at for oscillator 2's f2 against oscillator 1's f1. */
    static float syncedIncrement(float f2, float f1) noexcept;

    float phase = 0.0f;
    bool pulseHigh = true;
    AnaloguePolyImpulseRing ring;
    float y = 0.5f;
    float output = 0.5f;
    float noiseAmount = 0.0f;
    float saw = 1.0f;
    float width = 0.5f;
    float noisePhase = 1.0f;
    float noiseIncrement = 0.0f;
    float noiseOlder = 0.0f;
    float noiseNewer = 0.0f;

private:
    void wrap(float p, float f) noexcept;
};

} // namespace Fenn::Q7M
