#pragma once

#include "dspblocks/filters/SmoothedBiquad.h"

namespace Fenn::Q7M {

/**
    A one-pole low-pass or high-pass on the smoothed section's record: its
    coefficient k sits in the b1 slots, its states in the left and right z1.
*/
class SmoothedOnePole : private SmoothedBiquad
{
public:
    using SmoothedBiquad::setSampleRate;
    using SmoothedBiquad::setSampleRateAndReset;

    void setLowpass(bool reset, float cutoff, float sampleRate) noexcept { design(reset, cutoff, sampleRate, false); }
    void setHighpass(bool reset, float cutoff, float sampleRate) noexcept { design(reset, cutoff, sampleRate, true); }

    /** Clears the states and makes the filter use its target coefficient at once. */
    void reset() noexcept;

    float coefficient() const noexcept { return target_.b1; }
    float currentCoefficient() const noexcept { return current_.b1; }
    bool isHighpass() const noexcept { return highpass_ != 0; }

    float process(float x) noexcept { return step(target_.b1, x, leftZ1_); }

    void processStereo(float left, float right, float& outLeft, float& outRight) noexcept
    {
        const float l = step(target_.b1, left, leftZ1_);
        outRight = step(target_.b1, right, rightZ1_);
        outLeft = l;
    }

    float processSmoothed(float x) noexcept
    {
        stepSmoothing();
        return step(current_.b1, x, leftZ1_);
    }

    void processStereoSmoothed(float left, float right, float& outLeft, float& outRight) noexcept
    {
        stepSmoothing();
        const float l = step(current_.b1, left, leftZ1_);
        outRight = step(current_.b1, right, rightZ1_);
        outLeft = l;
    }

    /** Glides the current coefficient one step towards the target. */
    void stepSmoothing() noexcept { current_.b1 += glide_ * (target_.b1 - current_.b1); }

private:
    void design(bool reset, float cutoff, float sampleRate, bool highpass) noexcept;

    float step(float k, float x, float& s) noexcept
    {
        s += (x - s) * k;
        return highpass_ ? x - s : s;
    }
};

} // namespace Fenn::Q7M
