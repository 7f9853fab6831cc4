/*
 * Multiplies audio channels by one gain that moves to each new value without a click. With
 * smoothing on, setGain only records a target and counts a change; a block that ends with no glide
 * running picks it up, so the glide is heard from the next block on. Changes made during a glide
 * collapse into the last one.
 */
#include "dspblocks/filters/EQGain.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dspblocks/filters/EQBand.h"

namespace Fenn::Q7M {

// The tagged constructor is needed here because the default one calls reset and would recurse.
// Smoothing returns to on.
void EQGain::reset(float sampleRate) noexcept
{
    *this = EQGain(Unset{});
    step_ = EQBand::glideStep(sampleRate);
}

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
        // With no difference left, a glide still running stays at the new gain until it ends.
        gain_ = base_ = target_;
        difference_ = 0.0f;
        active_ = glideActive_ = targetActive_;
    }
}

void EQGain::processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                           int numSamples) noexcept
{
    const float* const inputs[2] = {inLeft, inRight};
    float* const outputs[2] = {outLeft, outRight};
    processChannels(inputs, outputs, 2, numSamples);
}

void EQGain::processSurround(const float* const* inputs, float* const* outputs, int numChannels,
                             int numSamples) noexcept
{
    assert(numChannels >= 0 && numChannels <= EQBand::maxChannels);
    processChannels(inputs, outputs, std::clamp(numChannels, 0, EQBand::maxChannels), numSamples);
}

void EQGain::processChannels(const float* const* inputs, float* const* outputs, int numChannels,
                             int numSamples) noexcept
{
    if (gliding_)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The level falls from 1 towards -0.2, so it crosses 0 after finitely many samples
            // instead of creeping up to it; the clamp makes the comparison with exactly 0 below
            // succeed.
            level_ = std::max(0.0f, level_ + (endLevel_ - level_) * step_);
            gain_ = base_ + level_ * difference_;
            for (int ch = 0; ch < numChannels; ++ch)
                outputs[ch][i] = inputs[ch][i] * gain_;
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
        // Channel after channel, each sample on its own: the same products, in a loop
        // the compiler can run four samples at a time.
        const float g = gain_;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* in = inputs[ch];
            float* out = outputs[ch];
            for (int i = 0; i < numSamples; ++i)
                out[i] = in[i] * g;
        }
    }
    else
    {
        // Unity: a channel processed in place is already its output.
        for (int ch = 0; ch < numChannels; ++ch)
            if (numSamples > 0 && inputs[ch] != outputs[ch])
                std::copy(inputs[ch], inputs[ch] + numSamples, outputs[ch]);
    }

    // Level 1 must reproduce the gain in use: from unity to +6 dB, base_ is about 1.995 and
    // difference_ about -0.995, which sum to 1.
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
