#pragma once

#include "framework/midi/MidiEventsSource.h"

#include <cstddef>
#include <vector>

namespace Tamber {

// Several sources merged by time: the host's events of the block and the engine's
// own generators. Sources are added while setting up, never on the audio thread.
class MidiEventsAggregator : public IMidiEventsSource
{
public:
    /** Adds an empty source and answers its position. */
    std::size_t addSource();

    /** The source at a position. */
    MidiEventsSource& getSource(std::size_t index) { return sources[index]; }

    std::size_t getNumSources() const noexcept { return sources.size(); }

    /** Rewinds every source. */
    void begin() override;

    /**
     * The pending event with the smallest delta over all sources; on equal deltas
     * the source added later comes first. Null when no source has an event left.
     */
    VstEvent* next() override;

    /** Sum of the sources' event counts. */
    int64_t getNumEvents() override;

private:
    std::vector<MidiEventsSource> sources;
};

} // namespace Tamber
