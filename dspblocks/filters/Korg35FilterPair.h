#pragma once

#include "dspblocks/filters/FilterOutputs.h"
#include "dspblocks/filters/TptOnePole.h"

namespace Fenn::Q7M {

/**
    A Korg35-style pair of zero-delay-feedback filters on one input: a resonant
    second-order low-pass (stages A, B, C) and a resonant second-order high-pass
    (stages D, E, F), each closing its loop through two one-poles. A plain value object,
    one per channel, run one sample at a time on the audio thread; the owner reads
    LowPass2, LowPass2Matched or HighPass2.
*/
struct Korg35FilterPair
{
    FilterOutputs outputs;
    TptOnePole A, B, C; ///< low-pass section
    TptOnePole D, E, F; ///< high-pass section
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = -1.0f; ///< fraction of the rate, the last value set; -1 after init
    float K = 0.0f;       ///< resonance gain
    float G = 0.0f;
    float alpha0 = 0.0f;
    float g = 0.0f;

    /** Highest cutoff as a fraction of the rate: at one half tan(pi f) is infinite. */
    static constexpr float maxCutoffFraction = 0.49f;

    /** The rate into the pair and its six stages, every state and output cleared, and
        the stored cutoff -1 so that the next setCutoffResonance computes; true. */
    bool init(float rate) noexcept;

    /** Presets the state of all six stages (clear or precharge). */
    void setState(float value) noexcept;

    /** f: cutoff as a fraction of the rate, held to at most 0.49; r: resonance 0..1,
        K = 1.283 r + 0.707. Recomputes unless both equal the stored ones. */
    void setCutoffResonance(float f, float r) noexcept;

    /** Coefficients again from the stored cutoff and K; true. */
    bool updateCoefficients() noexcept;

    /** One sample through both sections. */
    const FilterOutputs& process(float x) noexcept;
};

} // namespace Fenn::Q7M
