#pragma once

#include <cstdint>

#include "dsplib/effects/beat/GrooveFeed.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/beat/GrooveOffset.h"

namespace Fenn::Q7M {

/**
    A step-sequenced effect that follows the host's groove: its groove table takes the
    bar length from the stream, and idle brings the host's offsets (GrooveFeed), which the
    effect takes up at the start of a block.
*/
class GroovedEffect : public DispatchedEffect
{
public:
    using DispatchedEffect::DispatchedEffect;

    /** 0x40: the groove follows the bar length. */
    void tempoChanged(std::uint64_t flags, double /*value*/ = 0.0) override
    {
        if (streamInfo != nullptr && (flags & kxBarLengthChanged) != 0)
            groove.setLength(streamInfo->beatsPerBar);
    }

    /** Every tenth call asks the parent for its groove. */
    void idle() override
    {
        kxDSP::idle();
        grooveFeed.poll(parent);
    }

protected:
    GrooveOffset groove;
    GrooveFeed grooveFeed;
};

} // namespace Fenn::Q7M
