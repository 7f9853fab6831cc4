#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Fills the six surround outputs (L, R, Ls, Rs, C, LFE) from chosen input channels,
    or with silence, and tells the channels that follow which groups carry signal.

    Works in place too (a patch renders its parts over one set of buffers): the chosen
    inputs are staged before any output is written, block piece by block piece, in
    buffers sized in setStreamInfo.
*/
class ChannelRouter : public DispatchedEffect
{
public:
    /** Parameters: the source of each output, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        OutL = 0,
        OutR,
        OutLs,
        OutRs,
        OutC,
        OutLFE,
        NumParameters
    };

    /** Items of the source menu "Off|Left|Right|Ls|Rs|Center|LFE". */
    enum Source : std::int32_t
    {
        Off = 0,
        Left,
        Right,
        SurroundLeft,
        SurroundRight,
        Center,
        Lfe,
    };

    static constexpr std::int32_t numChannels = 6;

    ChannelRouter(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ChannelRouter() override;

    /** Sizes the staging buffers to the stream's block size and re-applies the sources. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Six input and six output channels; any length, taken in pieces of the prepared block. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    Source sourceOf(Parameter output) const noexcept { return static_cast<Source>(sources[output]); }

private:
    void applyParameter(std::int64_t index, float value) override;

    std::int32_t sources[numChannels] = {Left, Right, SurroundLeft, SurroundRight, Center, Lfe};
    /** Six staging channels and one of zeros, each pieceLength samples. */
    std::unique_ptr<float[]> staging;
    std::int32_t pieceLength = 0;
};

} // namespace Fenn::Q7M
