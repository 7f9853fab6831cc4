/*
 * Carries blocks between an outer rate and an inner rate 2^level times as high. prepare sizes the
 * state, setLevel picks the rate, and then for a block upsample fills the inner buffer and
 * downsample brings the processed result back. Ramp ends and filter registers are kept per channel
 * between blocks, so a channel's blocks must come in order.
 */
#include "dspblocks/resampling/Oversampler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace Tamber::Dsp {

void Oversampler::prepare(int numInputs, int numOutputs)
{
    assert(numInputs >= 0 && numOutputs >= 0);
    lastInputs.assign(static_cast<std::size_t>(numInputs), 0.0f);
    // Room for the highest level is made now, so setLevel never has to allocate.
    decimators.assign(static_cast<std::size_t>(numOutputs) * maxLevel, HalfBandDecimator{});
    level = 0;
    factor = 1;
    step = 1.0f;
}

void Oversampler::setLevel(int newLevel) noexcept
{
    level = std::clamp(newLevel, 0, maxLevel);
    factor = 1 << level;
    step = 1.0f / static_cast<float>(factor);
    std::fill(lastInputs.begin(), lastInputs.end(), 0.0f);
    // Level 0 does not run the decimators; whatever they still hold is cleared on the next move to
    // a higher level.
    if (level > 0)
        for (HalfBandDecimator& stage : decimators)
            stage.reset();
}

void Oversampler::reset() noexcept
{
    std::fill(lastInputs.begin(), lastInputs.end(), 0.0f);
    for (HalfBandDecimator& stage : decimators)
        stage.reset();
}

void Oversampler::forgetUnplayableInput(int channel) noexcept
{
    assert(channel >= 0 && channel < getNumInputs());
    float& last = lastInputs[static_cast<std::size_t>(channel)];
    // A NaN or infinity kept here would spoil the whole next ramp, since both its start and its
    // slope come from this value.
    if (!std::isfinite(last))
        last = 0.0f;
}

HalfBandDecimator& Oversampler::decimator(int channel, int stage) noexcept
{
    // Stages of a channel lie side by side: channel 1, stage 2 is element 6.
    return decimators[static_cast<std::size_t>(channel) * maxLevel + static_cast<std::size_t>(stage)];
}

void Oversampler::upsample(int channel, const float* in, float* out, int frames) noexcept
{
    assert(channel >= 0 && channel < getNumInputs() && out != nullptr && frames >= 0);
    if (level == 0)
    {
        if (in != nullptr)
            std::copy_n(in, frames, out);
        else
            std::fill_n(out, frames, 0.0f);
        return;
    }
    float last = lastInputs[static_cast<std::size_t>(channel)];
    for (int n = 0; n < frames; ++n)
    {
        // A missing channel is silence, reached by the same ramp.
        const float x = in != nullptr ? in[n] : 0.0f;
        const float difference = x - last;
        // At factor 4, a step from 0 to 1 gives 0.25, 0.5, 0.75, 1. Here out must not overlap in,
        // or the ramp would overwrite inputs not yet read.
        for (int k = 1; k <= factor; ++k)
            *out++ = last + difference * step * static_cast<float>(k);
        last = x;
    }
    lastInputs[static_cast<std::size_t>(channel)] = last;
}

void Oversampler::downsample(int channel, float* buffer, float* out, int frames) noexcept
{
    assert(channel >= 0 && channel < getNumOutputs() && buffer != nullptr && frames >= 0);
    if (level == 0)
    {
        if (out != nullptr && out != buffer)
            std::copy_n(buffer, frames, out);
        return;
    }
    int produced = frames * factor;
    // From the highest rate down; each stage halves the rate in place and the last
    // one writes the outer channel.
    for (int stage = level - 1; stage >= 0; --stage)
    {
        // At level 2 with 64 frames, stage 1 turns 256 samples into 128 and stage 0 turns those
        // into 64.
        produced /= 2;
        float* target = stage == 0 && out != nullptr ? out : buffer;
        decimator(channel, stage).process(buffer, target, produced);
    }
}

} // namespace Tamber::Dsp
