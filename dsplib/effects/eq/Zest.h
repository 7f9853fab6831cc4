#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A two-knob front end on the parametric equaliser: one control for a low shelf at
    100 Hz and one for a high shelf at 6 kHz, the mid bands off and everything else at
    its default. Both controls at 0 % leave the inner equaliser flat, so the input
    passes bit for bit; a move glides in over the equaliser's 20 ms.

    Threads: as every library effect.
*/
class Zest : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them: -100..+100 % is the shelf's -12..+12 dB. */
    enum Parameter : std::int32_t
    {
        ZestLow = 0,
        ZestHi,
        NumParameters
    };

    /** setData keys: a normalised corner frequency (one float) for the low or high shelf. */
    static constexpr std::uint32_t lowFrequencyKey = 3;
    static constexpr std::uint32_t highFrequencyKey = 2;

    Zest(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Zest() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Keys 3 and 2 answer true, and move a corner only for a data block of one float. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;

    /** The equaliser the two controls drive. */
    ParametricEQ& equaliser() noexcept { return *inner; }

private:
    void applyParameter(std::int64_t index, float value) override;

    std::unique_ptr<ParametricEQ> inner;
};

} // namespace Fenn::Q7M
