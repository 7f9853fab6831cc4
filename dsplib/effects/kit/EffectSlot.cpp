/*
 * Mixes a part's output with the dry input by a weight, level, that lasts across calls. While on
 * and current differ, the part renders into scratch and level ramps until it passes 0 or 1, where
 * current catches up.
 */
#include "dsplib/effects/kit/EffectSlot.h"

#include <algorithm>
#include <cassert>

namespace Fenn::Q7M {

void EffectSlot::setStreamInfo(kxStreamInfo* info, float** scratchPair)
{
    scratch = scratchPair;
    current = on;
    level = on ? 1.0f : 0.0f;
    step = 0.0f;
    // At 48000 Hz this is about 0.00104, a fade of some 960 samples; without info the previous
    // rate stays.
    if (info && info->sampleRate > 0.0f)
        rate = 50.0f / info->sampleRate;
    if (part)
        part->setStreamInfo(info);
}

void EffectSlot::process(float** in, float** out, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    assert(in != nullptr && out != nullptr && numSamples >= 0 && offset >= 0);
    if (!part || !scratch)
        return;

    if (on == current)
    {
        if (on)
        {
            part->process(in, out, numSamples, flags, offset);
        }
        else if (in != out)
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n(in[c] + offset, numSamples, out[c] + offset);
        }
        return;
    }

    // A switch reversed mid-fade turns back from the present level, without a jump.
    step = on ? rate : -rate;
    // Cleared first, so a flag set afterwards comes from the part.
    if (flags)
        *flags &= ~kxProcessOutputSilent;
    // Scratch keeps the dry input intact for the mix when in and out are the same arrays.
    part->process(in, scratch, numSamples, flags, offset);
    // A resting part leaves its outputs unwritten: what it contributes is silence.
    const bool partRested = flags && (*flags & kxProcessOutputSilent) != 0;
    for (std::int64_t i = offset; i < offset + numSamples; ++i)
    {
        level += step;
        if (level > 1.0f)
        {
            level = 1.0f;
            step = 0.0f;
            current = on = true;
        }
        else if (level < 0.0f)
        {
            level = 0.0f;
            step = 0.0f;
            current = on = false;
            // Samples left in this block weigh scratch by 0.
            part->setStreamInfo(nullptr);
        }
        for (int c = 0; c < 2; ++c)
        {
            const float wet = partRested ? 0.0f : level * scratch[c][i];
            out[c][i] = wet + (1.0f - level) * in[c][i];
        }
    }
    // The slot wrote its outputs, whatever the part reported.
    if (flags)
        *flags &= ~kxProcessOutputSilent;
}

} // namespace Fenn::Q7M
