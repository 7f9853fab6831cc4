#pragma once

#include <array>
#include <cstdint>

#include "dsplib/instruments/deverozorozaz2/oscillator/BandLimitedStepBuffer.h"

namespace Fenn::Q7M {

/**
    The nine classic shapes of the polysynth oscillator (menu entries 0..8, "Saw" to
    "Sine") as plain generators over a BandLimitedStepBuffer, and the choice of generator,
    settings, output gain and sub threshold by shape and first shape parameter P1. The
    oscillator keeps the chosen generators as function pointers and calls one per
    oversampled sample with its phase after the sample's advance and the increment; the
    choice is remade only when P1 moves. Everything here runs on the voice's audio thread.
*/
class ClassicShapes
{
public:
    /** next sample = generate(buffer, settings, phase, increment). */
    using Generator = float (*)(BandLimitedStepBuffer&, const float* settings, float phase, float increment) noexcept;

    /** Menu entries. */
    enum Shape : std::int32_t
    {
        Saw = 0,
        Square,
        Pulse,
        SawPlusPulse1,
        SawTimesPulse2,
        SawTimesPulse3,
        SawTimesPulse4,
        Triangle,
        Sine,
        FirstModel, ///< 9..19: the oscillator models, which have no classic generator
        LastModel = 19
    };

    /** What one shape and P1 select. */
    struct Selection
    {
        Generator main = nullptr;  ///< the wave
        Generator plain = nullptr; ///< the sync partial's unbent generator of the same shape
        std::array<float, 4> settings{};
        float outputGain = 1.0f;   ///< multiplies the decimated output
        float subThreshold = 0.5f; ///< the phase whose upward crossing clocks the sub-oscillator
        float gateRatio = 0.0f;    ///< Saw*Pulse N: N (to store in both buffers), else 0
    };

    /** The generators and settings of a shape (0..19; models get none) at P1 (0..1). */
    static Selection select(std::int32_t shape, float p1) noexcept;

    /** The bilinear curve B at x for the settings l, h, l·h, 1 - h: B(0) = 0, B(1) = 1,
        bent hard for small h. Shared with the oscillator's phase warp. */
    static float bilinear(const float* settings, float x) noexcept
    {
        return settings[2] / (-2.0f * settings[3] * x - settings[1]) + settings[0];
    }

    /** The bilinear settings l, h, l·h, 1 - h for h in (0, 1). */
    static void bilinearSettings(float h, float* settings) noexcept;

    static float saw(BandLimitedStepBuffer& b, const float*, float phase, float increment) noexcept
    {
        if (phase < b.previousPhase)
            b.stepTo(phase / increment, -1.0f);
        else
            b.addRamp(2.0f * phase - 1.0f);
        b.previousPhase = phase;
        return b.take();
    }
    static float bentSaw(BandLimitedStepBuffer&, const float* settings, float phase, float increment) noexcept;
    static float square(BandLimitedStepBuffer&, const float*, float phase, float increment) noexcept;
    static float threeLevelSquare(BandLimitedStepBuffer&, const float* settings, float phase, float increment) noexcept;
    static float pulse(BandLimitedStepBuffer&, const float* settings, float phase, float increment) noexcept;
    static float sawPlusPulse(BandLimitedStepBuffer&, const float* settings, float phase, float increment) noexcept;
    static float sawTimesPulse(BandLimitedStepBuffer&, const float* settings, float phase, float increment) noexcept;
    static float triangle(BandLimitedStepBuffer&, const float*, float phase, float increment) noexcept;
    static float bentTriangle(BandLimitedStepBuffer&, const float* settings, float phase, float increment) noexcept;
    static float sine(BandLimitedStepBuffer&, const float*, float phase, float increment) noexcept;
    static float bentSine(BandLimitedStepBuffer&, const float* settings, float phase, float increment) noexcept;
};

} // namespace Fenn::Q7M
