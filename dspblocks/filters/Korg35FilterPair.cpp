/*
 * Runs one input through a resonant low-pass and a resonant high-pass that share cutoff and
 * resonance. Each section solves its feedback loop from states left by the previous sample, so a
 * sample needs no iteration. Set the rate first, then cutoff and resonance, then process sample by
 * sample.
 */
#include "dspblocks/filters/Korg35FilterPair.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

bool Korg35FilterPair::init(float rate) noexcept
{
    sampleRate = rate;
    halfPeriod = 1.0f / (2.0f * rate);
    for (TptOnePole* stage : {&A, &B, &C, &D, &E, &F})
        stage->init(rate);
    outputs.clear();
    cutoff = -1.0f;
    return true;
}

void Korg35FilterPair::setState(float value) noexcept
{
    for (TptOnePole* stage : {&A, &B, &C, &D, &E, &F})
        stage->setState(value);
}

void Korg35FilterPair::setCutoffResonance(float f, float r) noexcept
{
    // Limiting before comparing lets requests of 0.6 and then 0.7 both count as 0.49 and skip the
    // tangent.
    const float limited = std::min(f, maxCutoffFraction);
    const float k = 1.283f * r + 0.707f;
    if (limited == cutoff && k == K)
        return;
    cutoff = limited;
    K = k;
    updateCoefficients();
}

bool Korg35FilterPair::updateCoefficients() noexcept
{
    g = std::tan(3.1415927f * cutoff);
    G = g / (1.0f + g);
    // G (1 - G) is at most 0.25, so with K up to 1.99 the divisor stays above 0.5.
    alpha0 = 1.0f / (K * G * G + 1.0f - K * G);
    for (TptOnePole* stage : {&A, &B, &C, &D, &E, &F})
        stage->G = G;
    const float feedbackScale = 1.0f / (1.0f + g);
    B.beta = (1.0f - G) * K * feedbackScale;
    C.beta = -feedbackScale;
    E.beta = -G * feedbackScale;
    F.beta = feedbackScale;
    return true;
}

const FilterOutputs& Korg35FilterPair::process(float x) noexcept
{
    const float y1 = A.process(x)[FilterOutputs::LowPass1Matched];
    // B and C must not have run yet for this sample: their states are the loop's memory.
    const float u = alpha0 * (y1 + B.beta * B.state + C.beta * C.state);
    const FilterOutputs& b = B.process(u);
    const float lowpass = K * b[FilterOutputs::LowPass1];
    outputs[FilterOutputs::LowPass2] = lowpass;
    outputs[FilterOutputs::LowPass2Matched] = K * b[FilterOutputs::LowPass1Matched];
    C.process(lowpass);

    const float hpD = D.process(x)[FilterOutputs::HighPass1];
    const float w = alpha0 * K * (hpD + E.beta * E.state + F.beta * F.state);
    outputs[FilterOutputs::HighPass2] = w;
    F.process(E.process(w)[FilterOutputs::HighPass1]);

    // K is 0 until the first setCutoffResonance. The division comes last because C and F need the
    // signals with K still in them.
    if (K > 0.0f)
    {
        const float inverse = 1.0f / K;
        outputs[FilterOutputs::LowPass2] *= inverse;
        outputs[FilterOutputs::LowPass2Matched] *= inverse;
        outputs[FilterOutputs::HighPass2] *= inverse;
    }
    return outputs;
}

} // namespace Fenn::Q7M
