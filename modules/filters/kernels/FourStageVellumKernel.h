#pragma once

#include "modules/filters/kernels/VellumKernel.h"

#include <array>

namespace Znt::Filter {

// What the four-stage ladder kernels (the transistor and the diode ladder) share:
// taps 0-3 after one to four stages, 4-7 their analog-matched forms; four stage
// states; and the ladder's input, bass compensation and resonant feedback.
template <class Kernel>
class FourStageVellumKernel : public VellumKernel<Kernel>
{
public:
    static constexpr int numTaps = 8;

    void reset(float rate) noexcept
    {
        this->setRate(rate);
        z.fill(StereoLanes(0.0f));
    }

    /** The input scale 1 + K × value that makes up the bass the resonance takes. */
    void setBassCompensation(float value) noexcept { bassCompensation = value; }

protected:
    /** The first stage's input: x with its bass made up, less K × the stages' feedback sum, scaled by α0. */
    StereoLanes ladderInput(StereoLanes x, StereoLanes sum, float alpha0) const noexcept
    {
        const float k = this->mappedResonance;
        return (x * (1.0f + bassCompensation * k) - sum * k) * alpha0;
    }

    std::array<StereoLanes, 4> z{};
    float bassCompensation = 0.0f;
};

} // namespace Znt::Filter
