#pragma once

#include "modules/filters/kernels/VellumKernel.h"

namespace Znt::Filter {

// The one-pole kernel of "Vellum VA1 Filter": taps 0 "LPF1", 1 "HPF1", 2 "APF1", 3 "ANM_LPF1".
class VellumVa1Kernel : public VellumKernel<VellumVa1Kernel>
{
public:
    static constexpr int numTaps = 4;

    /** New rate, states cleared; the coefficients follow at the next setParameters. */
    void reset(float rate) noexcept
    {
        setRate(rate);
        z = StereoLanes(0.0f);
    }

    /** Cutoff in Hz; recomputes only on a change of cutoff or rate. */
    void setParameters(float cutoff) noexcept
    {
        if (!takeParameters(cutoff, 0.0f))
            return;
        const float g = prewarpedGainSingle();
        alpha = g / (1.0f + g);
    }

    /** One frame at a tap fixed at compile time. */
    template <int Tap>
    StereoLanes step(StereoLanes x) noexcept
    {
        const StereoLanes lp = onePoleStep(x, z, alpha);
        if constexpr (Tap == 0)
            return lp;
        else if constexpr (Tap == 1)
            return x - lp;
        else if constexpr (Tap == 2)
            return lp - (x - lp);
        else
            return (x - lp) * alpha + lp;
    }

    float getAlpha() const noexcept { return alpha; }

private:
    StereoLanes z;
    float alpha = 0.0f;
};

} // namespace Znt::Filter
