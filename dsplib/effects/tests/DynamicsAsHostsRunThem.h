#pragma once

#include <cstdint>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/effects/dynamics/Maximizer.h"
#include "dsplib/effects/dynamics/Pumper.h"

namespace TestSupport {

/**
    The maximiser as a host that asks for its latency runs it: the question brings in
    the 2.45 ms look-ahead. Without it the short look-ahead scans each block backwards,
    by design, so its sound depends on the block size.
*/
class MaximizerWithLatencyAsked : public Fenn::Q7M::Maximizer
{
public:
    MaximizerWithLatencyAsked(Fenn::Q7M::kxDSP_Parent* parent, Fenn::Q7M::kxStreamInfo* info) : Maximizer(parent, info)
    {
        getData(Fenn::Q7M::kxFourCC("ltcy"), nullptr);
    }
};

/**
    The pumper with its song position moving on after every block, as a playing host
    moves it; the pumper triggers from that position.
*/
class PumperOnAPlayingTransport : public Fenn::Q7M::Pumper
{
public:
    using Pumper::Pumper;

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        Pumper::process(inputs, outputs, numSamples, flags, offset);
        if (auto* stream = getStreamInfo())
            stream->advance(static_cast<std::int32_t>(numSamples));
    }
};

} // namespace TestSupport
