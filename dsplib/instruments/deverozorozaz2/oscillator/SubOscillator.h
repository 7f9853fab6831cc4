#pragma once

#include <cstdint>

#include "dsplib/instruments/deverozorozaz2/oscillator/BandLimitedStepBuffer.h"

namespace Fenn::Q7M {

/**
    The oscillator's sub-oscillator, one or two octaves down: square and pulse subs are
    clocked by the main phase's upward crossing of the shape's sub threshold, placed with
    band-limited steps and low-passed twice by one biquad; the sine subs follow the main
    phase directly, stepping an offset at every wrap, and bypass the low-pass. Plain
    value; the voice's audio thread owns it.
*/
class SubOscillator
{
public:
    /** Sub shapes, in menu order. */
    enum Shape : std::int32_t
    {
        SquareMinus1 = 0, ///< "Squr -1"
        PulseMinus1,      ///< "Pulse -1": high for half a main period in every two
        SquareMinus2,     ///< "Squr -2"
        PulseMinus2,      ///< "Pulse -2": high for one main period in every four
        SineMinus1,       ///< "Sine -1"
        SineMinus2        ///< "Sine -2"
    };

    /** Note start: the shape (0..5, clamped) and every state cleared. */
    void reset(std::int32_t shape, float sampleRate) noexcept;

    /** The low-pass at hz (quality 0.7), redesigned only when hz moved (or first). */
    void setLowpass(float hz) noexcept;

    bool isSine() const noexcept { return shape >= SineMinus1; }

    /**
        One output sample: crossing is the sub-sample index (0..n-1) of this sample's
        threshold crossing or -1, n the factor, phase the main (or model) phase at the
        end of the sample. Square and pulse subs come low-passed (not yet DC-blocked).
    */
    float process(std::int32_t crossing, std::int32_t n, float phase) noexcept;

    float sineOffset() const noexcept { return offset; }
    float level() const noexcept { return steps.level; }

private:
    void changeLevel(float newLevel, float fraction) noexcept;
    void crossPulse(std::int32_t crossing, float n, float f) noexcept;
    float lowpass(float x, float& z1, float& z2) const noexcept;

    std::int32_t shape = SquareMinus1;
    float rate = 48000.0f;
    BandLimitedStepBuffer steps;
    float offset = 0.0f;
    float offsetStep = 0.5f;
    float previousPhase = 0.0f;
    float timeSinceFirst = 0.0f;
    float timeToFall = -1.0f;
    std::int32_t pulseState = 0;
    std::int32_t parity = 0;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float lastHz = -1.0f;
    float z1a = 0.0f, z2a = 0.0f, z1b = 0.0f, z2b = 0.0f;
};

} // namespace Fenn::Q7M
