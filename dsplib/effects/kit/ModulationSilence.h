#pragma once

#include <cstdint>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

/**
    The silence rule the chorus-type effects share, on the effect's own tail counter.
    While the input is not flagged silent the tail restarts at its full length; once
    it is, the tail runs down by each block, and when it is spent the effect flags its
    output silent and skips the block, unless a parameter change is still gliding (a
    change made in silence must not be lost). After a processed block whose input was
    flagged silent, sound still in the output restarts the tail.
*/
struct ModulationSilence
{
    /** Answers whether the block is to be processed; sets or clears kxProcessOutputSilent
        (an absent flags word counts as all clear). */
    static bool startBlock(std::uint64_t* flagsWord, std::int64_t numSamples, std::int64_t& tailRemaining,
                           std::int64_t tailLength, bool changePending) noexcept
    {
        std::uint64_t none = 0;
        std::uint64_t& flags = flagsWord ? *flagsWord : none;
        const bool inputSilent = (flags & kxProcessInputSilent) != 0;
        if (!inputSilent)
            tailRemaining = tailLength;
        else if (tailRemaining > 0)
            tailRemaining -= numSamples;
        if (inputSilent && tailRemaining <= 0 && !changePending)
        {
            flags |= kxProcessOutputSilent;
            return false;
        }
        flags &= ~kxProcessOutputSilent;
        return true;
    }

    /** The output test after a processed block: a tail still sounding keeps the effect running. */
    static void endBlock(const std::uint64_t* flags, float* const* outputs, std::int64_t numSamples,
                         std::int64_t offset, std::int64_t& tailRemaining, std::int64_t tailLength) noexcept
    {
        if (flags && (*flags & kxProcessInputSilent) != 0 && !Q7Effect::isSilent(outputs, numSamples, offset, 2))
            tailRemaining = tailLength;
    }
};

} // namespace Fenn::Q7M
