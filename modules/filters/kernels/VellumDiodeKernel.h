#pragma once

#include "modules/filters/kernels/FourStageVellumKernel.h"

#include <array>

namespace Znt::Filter {

// The diode ladder kernel of "Vellum Diode Filter": taps 0-3 "LPF1"-"LPF4", 4-7
// "ANM_LPF1"-"ANM_LPF4". Each stage hears the next stage's state and its own, without
// the library's second-order coupling terms; for an analog-matched tap the stages pass
// their analog-matched outputs on, and no output gain is applied. Q 1 to 10 maps onto
// K 0 to 17.
class VellumDiodeKernel : public FourStageVellumKernel<VellumDiodeKernel>
{
public:
    /** Cutoff in Hz and Q 1..10; recomputes only on a change of cutoff, K or rate. */
    void setParameters(float cutoff, float q) noexcept
    {
        if (!takeParameters(cutoff, (q - 1.0f) * 1.8888888f))
            return;
        const float g = prewarpedGainDouble();
        const float h = 0.5f * g;
        const float g4 = h / (1.0f + g);
        const float g3 = h / (1.0f + g - h * g4);
        const float g2 = h / (1.0f + g - h * g3);
        const float g1 = g / (1.0f + g - g * g2);
        alpha0 = 1.0f / (1.0f + mappedResonance * (g4 * g3 * g2 * g1));
        sg = {g4 * g3 * g2, g4 * g3, g4, 1.0f};
        alpha = g / (1.0f + g);
        beta = {1.0f / (1.0f + g - g * g2), 1.0f / (1.0f + g - h * g3), 1.0f / (1.0f + g - h * g4), 1.0f / (1.0f + g)};
        gamma = {1.0f + g1 * g2, 1.0f + g2 * g3, 1.0f + g3 * g4, 1.0f};
        epsilon = {g2, g3, g4, 0.0f};
        hold = 1.0f - alpha;
        for (std::size_t n = 0; n < 4; ++n)
        {
            couplingGain[n] = a0[n] * alpha;
            chainGain[n] = couplingGain[n] * gamma[n];
        }
    }

    template <int Tap>
    StereoLanes step(StereoLanes x) noexcept
    {
        // Every coupling from the states before this frame.
        const std::array<StereoLanes, 5> b{z[0] * beta[0], z[1] * beta[1], z[2] * beta[2], z[3] * beta[3],
                                           StereoLanes(0.0f)};
        const StereoLanes sum = ((b[0] * sg[0] + b[1] * sg[1]) + b[2] * sg[2]) + b[3] * sg[3];
        StereoLanes s = ladderInput(x, sum, alpha0);
        StereoLanes out;
        for (std::size_t n = 0; n < 4; ++n)
        {
            // The stage's input s·γ + coupling and its one-pole z + (in·a0 − z)·α, summed
            // from the states first so that the stage follows s in one step.
            const StereoLanes coupling = b[n + 1] + b[n] * epsilon[n];
            const StereoLanes lp = (z[n] * hold + coupling * couplingGain[n]) + s * chainGain[n];
            z[n] = lp + lp - z[n];
            if constexpr (Tap < 4)
            {
                s = lp;
            }
            else
            {
                const StereoLanes in = s * gamma[n] + coupling;
                s = (in - lp) * alpha + lp;
            }
            if (n == Tap % 4)
                out = s;
        }
        return out;
    }

private:
    // The stages' input scales: constants of the design, never recomputed.
    static constexpr std::array<float, 4> a0{1.0f, 0.5f, 0.5f, 0.5f};

    float alpha = 0.0f; // g/(1+g), every stage's gain
    float alpha0 = 1.0f;
    std::array<float, 4> sg{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 4> beta{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> gamma{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> epsilon{1.0f, 1.0f, 1.0f, 0.0f};
    // 1 − α, and α·a0 on each stage's coupling and α·a0·γ on the stage before.
    float hold = 1.0f;
    std::array<float, 4> couplingGain{};
    std::array<float, 4> chainGain{};
};

} // namespace Znt::Filter
