#pragma once

#include <cstdint>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    The frame of the library's utility effects (stereo pan/trim and width, gain, audio
    input, channel router, surround panners and downmix): the base silence tail, except
    that an effect whose gains still glide keeps processing its silent input, so that
    a glide that began before the silence ends where it was going.
*/
class UtilityEffect : public DispatchedEffect
{
public:
    using DispatchedEffect::DispatchedEffect;

protected:
    /**
        The silence tail at the start of process; answers whether to process the block.
        Input not flagged silent: the tail restarts and kxProcessOutputSilent is cleared.
        Flagged silent with tail left: the tail shrinks by numSamples, the bit is
        cleared. Flagged silent with the tail spent: the bit is set, and the block is
        processed only while gliding (the bit stays set: what it writes is silence).
    */
    bool utilitySilenceTail(std::uint64_t* flags, std::int64_t numSamples, bool gliding) noexcept
    {
        std::uint64_t none = 0;
        std::uint64_t& word = flags ? *flags : none;
        if ((word & kxProcessInputSilent) == 0)
        {
            tailRemaining = tailLength;
        }
        else if (tailRemaining > 0)
        {
            tailRemaining -= numSamples;
        }
        else
        {
            word |= kxProcessOutputSilent;
            return gliding;
        }
        word &= ~kxProcessOutputSilent;
        return true;
    }
};

} // namespace Fenn::Q7M
