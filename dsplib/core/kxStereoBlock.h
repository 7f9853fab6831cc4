#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxDSP.h"

namespace Fenn::Q7M {

/**
    The block a library effect's process works on: samples offset .. offset + numSamples - 1
    of its channel buffers, and its flags word. It only names what process receives (the
    channel pointers already moved by the offset, the word itself or a local zero when the
    caller passes none), so an effect written with it computes exactly what it did by hand.
    Inline and allocation-free; it lives on process's stack for one block:

        kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
        const auto [inL, inR, outL, outR] = io.stereo();
*/
class kxStereoBlock
{
public:
    /** The four channel pointers of a stereo effect. */
    struct Stereo
    {
        const float* inL;
        const float* inR;
        float* outL;
        float* outR;
    };

    kxStereoBlock(float** inputs_, float** outputs_, std::int64_t numSamples_, std::int64_t offset_,
                  std::uint64_t* flags_) noexcept
        : inputs(inputs_), outputs(outputs_), numSamples(numSamples_), offset(offset_), word(flags_ ? flags_ : &noFlags)
    {
        assert(inputs != nullptr && outputs != nullptr && numSamples >= 0 && offset >= 0);
    }

    // It may point at its own zero word: a copy would point at the original's.
    kxStereoBlock(const kxStereoBlock&) = delete;
    kxStereoBlock& operator=(const kxStereoBlock&) = delete;

    const float* in(int channel) const noexcept { return inputs[channel] + offset; }
    float* out(int channel) const noexcept { return outputs[channel] + offset; }
    Stereo stereo() const noexcept { return {in(0), in(1), out(0), out(1)}; }
    std::int64_t size() const noexcept { return numSamples; }

    /** The caller's flags word, or a zero word of this block when the caller passed none. */
    std::uint64_t& flags() const noexcept { return *word; }
    bool inputSilent() const noexcept { return (*word & kxProcessInputSilent) != 0; }
    /** Nothing was written: the outputs are silent. */
    void markSilent() const noexcept { *word |= kxProcessOutputSilent; }
    /** The outputs were written. */
    void markSounding() const noexcept { *word &= ~kxProcessOutputSilent; }

    /** Whether the block's first `channels` outputs stay within the library's silence threshold. */
    bool outputSilent(int channels = 2) const noexcept
    {
        return Q7Effect::isSilent(outputs, numSamples, offset, channels);
    }

    /** Copies both inputs to their outputs (nothing where a channel is processed in place). */
    void passDry() const noexcept
    {
        const auto bytes = static_cast<std::size_t>(numSamples) * sizeof(float);
        for (int c = 0; c < 2; ++c)
            if (out(c) != in(c))
                std::memmove(out(c), in(c), bytes);
    }

private:
    float** inputs;
    float** outputs;
    std::int64_t numSamples;
    std::int64_t offset;
    std::uint64_t noFlags = 0;
    std::uint64_t* word;
};

} // namespace Fenn::Q7M
