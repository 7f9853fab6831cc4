#pragma once

#include <cstdint>

#include "dsplib/core/kxDSP.h"

namespace TestSupport {

/**
    A beat effect with its song position moving on after every block, as a playing host
    moves it: the effect's steps and loop boundaries come from that position, which a
    bench alone leaves standing at the top of the song.
*/
template <class Effect>
class OnAPlayingTransport : public Effect
{
public:
    using Effect::Effect;

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        Effect::process(inputs, outputs, numSamples, flags, offset);
        if (auto* stream = this->getStreamInfo())
            stream->advance(static_cast<std::int32_t>(numSamples));
    }
};

} // namespace TestSupport
