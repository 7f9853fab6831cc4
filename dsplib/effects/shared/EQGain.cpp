/*
 * Applies a smoothed stereo gain from input to output buffers, with the same glide as the
 * equaliser band. setGain computes the target factor; when smoothing, processStereo takes it up
 * after finishing a block, and a level falling from 1 to 0 carries gain_ there over the following
 * blocks.
 */
#include "dsplib/effects/shared/EQGain.h"

#include <algorithm>
#include <cmath>

#include "dsplib/effects/shared/EQBand.h"

namespace Fenn::Q7M {

void EQGain::reset(float sampleRate) noexcept
{
    *this = EQGain(Unset{});
    step_ = EQBand::glideStep(sampleRate);
}

// Since limitGain gives an exact 0 near 0 dB, such a gain ends in the plain copy below; +6 dB
// gives a factor of 10^0.3 = 2.0.
void EQGain::setGain(float gainDb) noexcept
{
    gainDb_ = EQBand::limitGain(gainDb);
    target_ = std::pow(10.0f, gainDb_ / 20.0f);
    targetActive_ = gainDb_ != 0.0f;
    if (smoothing_)
    {
        ++changeCounter_;
    }
    else
    {
        gain_ = base_ = target_;
        difference_ = 0.0f;
        active_ = glideActive_ = targetActive_;
    }
}

void EQGain::processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                           int numSamples) noexcept
{
    if (gliding_)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            level_ = std::max(0.0f, level_ + (endLevel_ - level_) * step_);
            gain_ = base_ + level_ * difference_;
            outLeft[i] = inLeft[i] * gain_;
            outRight[i] = inRight[i] * gain_;
        }
        if (level_ == 0.0f)
        {
            gliding_ = false;
            gain_ = base_;
            active_ = glideActive_;
        }
    }
    else if (active_)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            outLeft[i] = inLeft[i] * gain_;
            outRight[i] = inRight[i] * gain_;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            outLeft[i] = inLeft[i];
            outRight[i] = inRight[i];
        }
    }

    // Checked after the samples, so a glide that ended in this block can hand over to a waiting
    // change at once, starting from the gain just reached.
    if (!gliding_ && changeCounter_ != appliedCounter_)
    {
        appliedCounter_ = changeCounter_;
        gliding_ = true;
        level_ = 1.0f;
        base_ = target_;
        difference_ = gain_ - target_;
        glideActive_ = targetActive_;
    }
}

} // namespace Fenn::Q7M
