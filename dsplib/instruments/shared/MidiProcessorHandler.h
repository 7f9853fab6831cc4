#pragma once

#include <cstdint>

#include "dsplib/patch/synth/Q7StreamSnapshot.h"

namespace Fenn::Q7M::Midi {

/**
    Receives the notes a note generator (the arpeggiator) plays, with their sample offsets
    in the current block, and gives it the owner's stream snapshot of that block.

    Threads: called by the generator on the thread that renders its owner.
*/
class MidiProcessorHandler
{
public:
    virtual ~MidiProcessorHandler() = default;

    virtual void noteOn(std::int32_t note, std::int32_t velocity, std::int64_t sampleOffset) noexcept = 0;
    virtual void noteOff(std::int32_t note, std::int64_t sampleOffset) noexcept = 0;
    /** The owner's snapshot of the block being processed, or none. */
    virtual const Q7StreamSnapshot* getStreamInfo() const noexcept = 0;
};

} // namespace Fenn::Q7M::Midi
