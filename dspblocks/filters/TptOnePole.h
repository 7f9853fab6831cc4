#pragma once

#include "dspblocks/filters/FilterOutputs.h"

namespace Fenn::Q7M {

/**
    A zero-delay-feedback one-pole (trapezoidal integrator): low-pass, high-pass,
    all-pass and a Nyquist-matched low-pass from one state. A plain value object,
    owned by value and run one sample at a time on the audio thread; the Korg35 pair
    builds its sections from six of them.
*/
struct TptOnePole
{
    FilterOutputs outputs;
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f; ///< 1 / (2 x sampleRate)
    float cutoff = 0.0f;                ///< Hz, the last value setCutoff computed from
    float state = 0.0f;                 ///< integrator state z
    float G = 0.0f;                     ///< g / (1 + g), g the prewarped integrator gain
    float beta = 0.0f;                  ///< feedback coefficient of an owning composite; unused here

    /** Stores the rate, clears state and outputs (cutoff and G stay); true. */
    bool init(float rate) noexcept;

    void setState(float value) noexcept { state = value; }

    /** Recomputes G when hz differs from the stored cutoff (a NaN always recomputes). */
    void setCutoff(float hz) noexcept;

    /** G again from the stored cutoff, after a rate change; true. */
    bool updateCoefficients() noexcept;

    const FilterOutputs& process(float x) noexcept
    {
        const float v = G * (x - state);
        const float lp = state + v;
        const float hp = x - lp;
        outputs[FilterOutputs::LowPass1] = lp;
        outputs[FilterOutputs::HighPass1] = hp;
        outputs[FilterOutputs::AllPass1] = lp - hp;
        outputs[FilterOutputs::LowPass1Matched] = lp + G * hp;
        state = lp + v;
        return outputs;
    }
};

} // namespace Fenn::Q7M
