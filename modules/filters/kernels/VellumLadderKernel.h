#pragma once

#include "modules/filters/kernels/FourStageVellumKernel.h"

#include <array>

namespace Znt::Filter {

// The four-pole ladder kernel of "Vellum Tarrow Filter": taps 0-3 "LPF1"-"LPF4" (the
// ladder after one to four stages), 4-7 "ANM_LPF1"-"ANM_LPF4". For an analog-matched
// tap the stages pass their analog-matched outputs on instead of their low-passes:
// there is no second ladder, the whole resonant loop runs through that coupling.
// Q 1 to 10 maps onto K 0 to 4.
class VellumLadderKernel : public FourStageVellumKernel<VellumLadderKernel>
{
public:
    /** Cutoff in Hz and Q 1..10; recomputes only on a change of cutoff, K or rate. */
    void setParameters(float cutoff, float q) noexcept
    {
        if (!takeParameters(cutoff, (q - 1.0f) * 0.44444445f))
            return;
        const float g = prewarpedGainDouble();
        alpha = g / (1.0f + g);
        alpha0 = 1.0f / (1.0f + mappedResonance * alpha * alpha * alpha * alpha);
        beta = {alpha * alpha * alpha / (1.0f + g), alpha * alpha / (1.0f + g), alpha / (1.0f + g), 1.0f / (1.0f + g)};
    }

    template <int Tap>
    StereoLanes step(StereoLanes x) noexcept
    {
        const StereoLanes sum = ((z[0] * beta[0] + z[1] * beta[1]) + z[2] * beta[2]) + z[3] * beta[3];
        StereoLanes s = ladderInput(x, sum, alpha0);
        StereoLanes out;
        for (std::size_t n = 0; n < 4; ++n)
        {
            const StereoLanes lp = onePoleStep(s, z[n], alpha);
            s = Tap < 4 ? lp : (s - lp) * alpha + lp;
            if (n == Tap % 4)
                out = s;
        }
        return out;
    }

private:
    float alpha = 0.0f; // G
    float alpha0 = 1.0f;
    std::array<float, 4> beta{}; // G³/(1+g), G²/(1+g), G/(1+g), 1/(1+g)
};

} // namespace Znt::Filter
