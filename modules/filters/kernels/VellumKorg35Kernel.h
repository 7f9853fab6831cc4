#pragma once

#include "modules/filters/kernels/VellumKernel.h"

#include <array>

namespace Znt::Filter {

// The Korg35 kernel of "Vellum Korg35 Filter": taps 0 "LPF2", 1 "HPF2", 2 "ANM_LPF2".
// Both sections (three one-pole stages each) run every frame whatever the tap, so that
// switching taps continues from live states. Q 1 to 10 maps onto K 0.707 to 2.0.
class VellumKorg35Kernel : public VellumKernel<VellumKorg35Kernel>
{
public:
    static constexpr int numTaps = 3;

    void reset(float rate) noexcept
    {
        setRate(rate);
        z.fill(StereoLanes(0.0f));
    }

    /** Cutoff in Hz and Q 1..10; recomputes only on a change of cutoff, K or rate. */
    void setParameters(float cutoff, float q) noexcept
    {
        if (!takeParameters(cutoff, (q - 1.0f) * 0.14366667f + 0.707f))
            return;
        const float k = mappedResonance;
        const float g = prewarpedGainDouble();
        alpha = g / (1.0f + g);
        alpha0 = 1.0f / (k * alpha * alpha + 1.0f - k * alpha);
        lowCoreBeta = (1.0f - alpha) * k / (1.0f + g);
        lowFeedbackBeta = -1.0f / (1.0f + g);
        highCoreBeta = -alpha / (1.0f + g);
        highFeedbackBeta = 1.0f / (1.0f + g);
        inverseK = k == 0.0f ? 1.0f : 1.0f / k;
    }

    template <int Tap>
    StereoLanes step(StereoLanes x) noexcept
    {
        const float k = mappedResonance;
        // Low-pass section: the input stage's analog-matched output drives the core.
        const StereoLanes lowIn = onePoleStep(x, z[LowInput], alpha);
        const StereoLanes y1 = (x - lowIn) * alpha + lowIn;
        const StereoLanes u = (z[LowFeedback] * lowFeedbackBeta + z[LowCore] * lowCoreBeta + y1) * alpha0;
        const StereoLanes core = onePoleStep(u, z[LowCore], alpha);
        const StereoLanes low = core * k;
        const StereoLanes lowMatched = ((u - core) * alpha + core) * k;
        onePoleStep(low, z[LowFeedback], alpha);

        // High-pass section.
        const StereoLanes h = x - onePoleStep(x, z[HighInput], alpha);
        const StereoLanes high = (z[HighFeedback] * highFeedbackBeta + z[HighCore] * highCoreBeta + h) * alpha0 * k;
        const StereoLanes highCore = high - onePoleStep(high, z[HighCore], alpha);
        onePoleStep(highCore, z[HighFeedback], alpha);

        if constexpr (Tap == 0)
            return low * inverseK;
        else if constexpr (Tap == 1)
            return high * inverseK;
        else
            return lowMatched * inverseK;
    }

    float getAlpha0() const noexcept { return alpha0; }

private:
    // The six stages, in the design's order.
    enum Stage
    {
        LowInput,
        LowCore,
        LowFeedback,
        HighInput,
        HighCore,
        HighFeedback
    };

    std::array<StereoLanes, 6> z{};
    float alpha = 0.0f; // G, every stage's gain
    float alpha0 = 1.0f;
    float lowCoreBeta = 0.0f;
    float lowFeedbackBeta = 0.0f;
    float highCoreBeta = 0.0f;
    float highFeedbackBeta = 0.0f;
    float inverseK = 1.0f;
};

} // namespace Znt::Filter
