#pragma once

#include "dspblocks/shaping/WaveShapes.h"
#include "modules/filters/kernels/VellumKernelBase.h"

#include <cmath>

namespace Znt::Filter {

// The state-variable kernel of "Vellum SVF Filter": taps 0 "LPF2", 1 "HPF2", 2 "BPF2",
// 3 "BSF2", 4 "ANM_LPF2". Its integrators always saturate: through the cubic clip, or
// through tanh with semEnabled (the SEM-style voicing). Q 1 to 10 maps onto Q' 0.707 to
// 25.507; above Q' 24.9 the damping goes and the filter rings on its own.
class VellumSvfKernel : public VellumKernelBase
{
public:
    static constexpr int numTaps = 5;

    void reset(float rate) noexcept
    {
        setRate(rate);
        z1 = z2 = StereoLanes(0.0f);
    }

    /** Cutoff in Hz and Q 1..10; recomputes only on a change of cutoff, Q' or rate. */
    void setParameters(float cutoff, float q) noexcept
    {
        if (!takeParameters(cutoff, (q - 1.0f) * 2.7555554f + 0.707f))
            return;
        const float r = 1.0f / (2.0f * mappedResonance);
        g = prewarpedGainSingle();
        alpha0 = 1.0f / (1.0f + 2.0f * r * g + g * g);
        rho = mappedResonance > 24.9f ? g : 2.0f * r + g;
        const float ratio = 0.5f * sampleRate / fc;
        sigma = 1.0f / (g * ratio * ratio);
        inputGain = alpha0;
        z1Gain = alpha0 * rho;
        bandInputGain = g * alpha0;
        bandZ1Gain = 1.0f - g * z1Gain;
    }

    /** The tanh voicing in place of the cubic clip. */
    void setSemEnabled(bool on) noexcept { semEnabled = on; }
    bool isSemEnabled() const noexcept { return semEnabled; }

    template <int Tap, bool Sem>
    StereoLanes step(StereoLanes x) noexcept
    {
        // (x − ρ·z1 − z2)·α0, and z1 + g·hp summed from the states and the input directly,
        // so that the band output does not wait for the high-pass one.
        const StereoLanes hp = x * inputGain - (z2 * inputGain + z1 * z1Gain);
        const StereoLanes bp = saturate<Sem>((x * bandInputGain + z1 * bandZ1Gain) - z2 * bandInputGain);
        const StereoLanes lp = saturate<Sem>(z2 + bp * g);
        const StereoLanes previous = z1;
        z1 = bp + hp * g;
        z2 = bp * g + lp;
        if constexpr (Tap == 0)
            return lp;
        else if constexpr (Tap == 1)
            return hp;
        else if constexpr (Tap == 2)
            return bp;
        else if constexpr (Tap == 3)
            return lp + hp;
        else
            return previous * sigma + lp;
    }

    /** Calls f with the frame routine of the tap and voicing (chosen once); false for a tap outside 0..4. */
    template <class F>
    bool withTap(std::int64_t tap, F&& f)
    {
        return visitTap<numTaps>(tap, [&](auto t) {
            constexpr int Tap = decltype(t)::value;
            if (semEnabled)
                f([this](StereoLanes x) { return step<Tap, true>(x); });
            else
                f([this](StereoLanes x) { return step<Tap, false>(x); });
        });
    }

    float getRho() const noexcept { return rho; }
    float getG() const noexcept { return g; }

private:
    template <bool Sem>
    static StereoLanes saturate(StereoLanes v) noexcept
    {
        if constexpr (Sem)
            return StereoLanes(std::tanh(v[0]), std::tanh(v[1]));
        else
        {
            // The cubic clip c·(1 − (4/27)·c²) of the held value, its two factors in parallel.
            const StereoLanes c = min(StereoLanes(1.5f), max(StereoLanes(-1.5f), v));
            return c - (StereoLanes(0.14814815f) * c) * (c * c);
        }
    }

    StereoLanes z1, z2;
    float g = 0.0f;
    float rho = 1.0f;
    float sigma = 1.0f;
    float alpha0 = 1.0f;
    // α0, α0·ρ on z1, and g·α0 and 1 − g·α0·ρ for the band input.
    float inputGain = 1.0f;
    float z1Gain = 1.0f;
    float bandInputGain = 0.0f;
    float bandZ1Gain = 1.0f;
    bool semEnabled = false;
};

} // namespace Znt::Filter
