#pragma once

#include "dspblocks/filters/DiodeLadderStage.h"
#include "dspblocks/filters/FilterOutputs.h"

namespace Fenn::Q7M {

/**
    A four-stage zero-delay-feedback diode-ladder low-pass: coupled one-pole stages
    and a global resonance loop solved without delay. Writes LowPass4 and its
    Nyquist-matched, gain-compensated form LowPass4Matched. A plain value object run
    one sample at a time on the audio thread.
*/
struct DiodeLadderFilter
{
    FilterOutputs outputs;
    DiodeLadderStage stages[4]; ///< stages 1 to 4
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = 0.0f; ///< Hz, the last value set
    float K = 0.0f;      ///< resonance gain, the last value set
    float alpha0 = 1.0f;
    float Gamma = 0.0f;
    float SG1 = 0.0f, SG2 = 0.0f, SG3 = 0.0f, SG4 = 1.0f;
    float gainCompensation = 1.0f;
    /** h in the input gain 1 + h K; 0 keeps the input at unity however strong the resonance. */
    float passbandCompensation = 0.0f;

    /** The stages' fixed coefficients, the rate everywhere, every state and output
        cleared; true. */
    bool init(float rate) noexcept;

    /** K = (r - 1) x 17, r from 1 (no resonance) to 2; recomputes unless hz and K are
        the stored ones. */
    void setCutoffResonance(float hz, float r) noexcept;

    /** Coefficients again from the stored cutoff and K; true. */
    bool updateCoefficients() noexcept;

    const FilterOutputs& process(float x) noexcept;
};

} // namespace Fenn::Q7M
