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
    }

    /** The tanh voicing in place of the cubic clip. */
    void setSemEnabled(bool on) noexcept { semEnabled = on; }
    bool isSemEnabled() const noexcept { return semEnabled; }

    template <int Tap, bool Sem>
    StereoLanes step(StereoLanes x) noexcept
    {
        const StereoLanes hp = (x - z1 * rho - z2) * alpha0;
        const StereoLanes bp = saturate<Sem>(z1 + hp * g);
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
            return Tamber::Dsp::cubicClip(v);
    }

    StereoLanes z1, z2;
    float g = 0.0f;
    float rho = 1.0f;
    float sigma = 1.0f;
    float alpha0 = 1.0f;
    bool semEnabled = false;
};

} // namespace Znt::Filter
