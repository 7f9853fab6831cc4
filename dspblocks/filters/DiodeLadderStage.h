#pragma once

#include "dspblocks/filters/FilterOutputs.h"

namespace Fenn::Q7M {

/**
    One one-pole stage of the diode ladder: its input is coupled to the stage above
    through the feedback value and the coefficients the ladder sets (input scale a0,
    integrator gain alpha, feedback-output scale beta, input gain gamma, feedback-input
    gain delta, feedback-output gain epsilon).
*/
struct DiodeLadderStage
{
    float a0 = 1.0f;
    float alpha = 0.0f;
    float beta = 0.0f;
    float gamma = 1.0f;
    float delta = 0.0f;
    float epsilon = 0.0f;
    FilterOutputs outputs;
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = 0.0f; ///< Hz, the last value set
    float z1 = 0.0f;
    float feedback = 0.0f; ///< the value fed in from the stage above

    /** Stores the rate, clears z1, feedback and outputs; the coefficients are the
        ladder's. True. */
    bool init(float rate) noexcept;

    /** alpha = g / (1 + g) when hz differs from the stored cutoff. */
    void setCutoff(float hz) noexcept;

    /** alpha again from the stored cutoff; true. */
    bool updateCoefficients() noexcept;

    /** What this stage feeds the stage below, from its state before the next sample. */
    float feedbackOutput() const noexcept { return beta * (z1 + delta * feedback); }

    const FilterOutputs& process(float x) noexcept
    {
        const float u = gamma * x + feedback + epsilon * feedbackOutput();
        const float v = (a0 * u - z1) * alpha;
        const float lp = z1 + v;
        z1 = lp + v;
        outputs[FilterOutputs::LowPass1] = lp;
        outputs[FilterOutputs::HighPass1] = u - lp;
        outputs[FilterOutputs::LowPass1Matched] = (u - lp) * alpha + lp;
        return outputs;
    }
};

} // namespace Fenn::Q7M
