#pragma once

#include <cstdint>

#include "dsplib/effects/drive/FuzzWah.h"

namespace TestSupport {

/**
    The fuzz-wah with its song position moving on after every block, as a playing host
    moves it: in LFO mode its sweep takes its phase from that position at every block.
*/
class FuzzWahOnAPlayingTransport : public Fenn::Q7M::FuzzWah
{
public:
    using FuzzWah::FuzzWah;

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        FuzzWah::process(inputs, outputs, numSamples, flags, offset);
        if (auto* stream = getStreamInfo())
            stream->advance(static_cast<std::int32_t>(numSamples));
    }
};

} // namespace TestSupport
