/*
 * Derives the coefficients of four coupled one-pole stages from cutoff and resonance, then filters
 * sample by sample. Updates write the coupling values straight into the stages, without the
 * stages' own cutoff setter. Each sample first collects the stages' feedback, solves the loop
 * input, and only then advances the states. init does not derive the cutoff-dependent
 * coefficients.
 */
#include "dspblocks/filters/DiodeLadderFilter.h"

#include <cmath>

namespace Fenn::Q7M {

bool DiodeLadderFilter::init(float rate) noexcept
{
    stages[0].a0 = 1.0f;
    stages[1].a0 = stages[2].a0 = stages[3].a0 = 0.5f;
    SG4 = 1.0f;
    // Nothing sits above the top stage, and updateCoefficients never writes these two.
    stages[3].delta = 0.0f;
    stages[3].epsilon = 0.0f;
    sampleRate = rate;
    halfPeriod = 1.0f / (2.0f * rate);
    for (DiodeLadderStage& stage : stages)
        stage.init(rate);
    outputs.clear();
    return true;
}

void DiodeLadderFilter::setCutoffResonance(float hz, float r) noexcept
{
    // r = 1.5 gives K = 8.5.
    const float k = (r - 1.0f) * 17.0f;
    if (hz == cutoff && k == K)
        return;
    cutoff = hz;
    K = k;
    updateCoefficients();
}

bool DiodeLadderFilter::updateCoefficients() noexcept
{
    // The cutoff must stay below half the rate, where the tangent diverges.
    const float g = std::tan(6.2831855f * cutoff * halfPeriod);
    const float h = 0.5f * g;
    const float G4 = h / (1.0f + g);
    // Each gain needs the one above it, hence the order from G4 down: g = 1 gives G4 = 0.25, then
    // G3 = 0.5 / 1.875 = 0.267.
    const float G3 = h / (1.0f + g - h * G4);
    const float G2 = h / (1.0f + g - h * G3);
    const float G1 = g / (1.0f + g - g * G2);
    Gamma = G4 * G3 * G2 * G1;
    alpha0 = 1.0f / (1.0f + K * Gamma);
    SG1 = G4 * G3 * G2;
    SG2 = G4 * G3;
    SG3 = G4;

    const float w = 6.2831855f * cutoff / sampleRate;
    // About 1.005 near 0 Hz, falling as the cutoff rises.
    gainCompensation = 1.2164154f / (std::pow(w / 1.113067f, 0.8783896f) + 1.0f) - 0.2110344f;

    const float alpha = g / (1.0f + g);
    for (DiodeLadderStage& stage : stages)
        stage.alpha = alpha;
    stages[0].beta = 1.0f / (1.0f + g - g * G2);
    stages[1].beta = 1.0f / (1.0f + g - h * G3);
    stages[2].beta = 1.0f / (1.0f + g - h * G4);
    stages[3].beta = 1.0f / (1.0f + g);
    stages[0].gamma = 1.0f + G1 * G2;
    stages[1].gamma = 1.0f + G2 * G3;
    stages[2].gamma = 1.0f + G3 * G4;
    stages[3].gamma = 1.0f;
    stages[0].delta = g;
    stages[1].delta = stages[2].delta = h;
    stages[0].epsilon = G2;
    stages[1].epsilon = G3;
    stages[2].epsilon = G4;
    return true;
}

const FilterOutputs& DiodeLadderFilter::process(float x) noexcept
{
    // The feedback chain walks down from the top stage, each from its state before this sample.
    stages[3].feedback = 0.0f;
    const float fb4 = stages[3].feedbackOutput();
    stages[2].feedback = fb4;
    const float fb3 = stages[2].feedbackOutput();
    stages[1].feedback = fb3;
    const float fb2 = stages[1].feedbackOutput();
    stages[0].feedback = fb2;
    const float fb1 = stages[0].feedbackOutput();
    const float sigma = SG1 * fb1 + SG2 * fb2 + SG3 * fb3 + SG4 * fb4;

    // Solves u = x - K (Gamma u + sigma) for u when passbandCompensation is 0; sigma must predate
    // every state update below.
    const float u = (x * (1.0f + passbandCompensation * K) - K * sigma) * alpha0;
    float in = u;
    for (DiodeLadderStage& stage : stages)
        in = stage.process(in)[FilterOutputs::LowPass1];
    outputs[FilterOutputs::LowPass4] = in;
    outputs[FilterOutputs::LowPass4Matched] = stages[3].outputs[FilterOutputs::LowPass1Matched] * gainCompensation;
    return outputs;
}

} // namespace Fenn::Q7M
