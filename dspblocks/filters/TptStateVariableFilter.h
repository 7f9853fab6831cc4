#pragma once

#include "dspblocks/filters/FilterOutputs.h"

namespace Fenn::Q7M {

/**
    A zero-delay-feedback two-pole state-variable filter: low-pass, high-pass,
    band-pass, notch and a Nyquist-matched low-pass from two integrator states. A plain
    value object run one sample at a time on the audio thread.

    Resonance is given as r from 1 (Q 0.707) to 2 (Q 25); above Q 24.9 the damping
    term leaves the loop so the filter rings nearly undamped.
*/
struct TptStateVariableFilter
{
    FilterOutputs outputs;
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = 0.0f; ///< Hz, the last value set (after the limit below)
    float Q = 0.0f;      ///< the last value set
    float s1 = 0.0f;
    float s2 = 0.0f;
    float g = 0.0f;
    float rho = 0.0f;    ///< damping term of the loop
    float sigma = 0.0f;  ///< Nyquist-matching factor
    float alpha0 = 0.0f; ///< loop normaliser

    /** Highest cutoff as a fraction of the rate: at one half the prewarping tangent is infinite. */
    static constexpr float maxCutoffFraction = 0.49f;

    /** Stores the rate, clears states and outputs (cutoff and Q stay); true. */
    bool init(float rate) noexcept;

    /** Q = (r - 1) x 24.293 + 0.707; recomputes unless hz (held to 0.49 of the rate) and
        Q are the stored ones. */
    void setCutoffQ(float hz, float r) noexcept;

    /** Coefficients again from the stored cutoff and Q; true. */
    bool updateCoefficients() noexcept;

    const FilterOutputs& process(float x) noexcept
    {
        const float hp = (x - rho * s1 - s2) * alpha0;
        const float bp = s1 + g * hp;
        const float lp = s2 + g * bp;
        outputs[FilterOutputs::HighPass2] = hp;
        outputs[FilterOutputs::BandPass2] = bp;
        outputs[FilterOutputs::LowPass2] = lp;
        outputs[FilterOutputs::BandStop2] = hp + lp;
        outputs[FilterOutputs::LowPass2Matched] = lp + sigma * s1;
        s1 = bp + g * hp;
        s2 = lp + g * bp;
        return outputs;
    }
};

} // namespace Fenn::Q7M
