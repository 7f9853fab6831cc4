/*
 * Merges the events of several sources by comparing their pending events on each call, which
 * yields time order as long as each source is itself in order.
 */
#include "framework/midi/MidiEventsAggregator.h"

namespace Tamber {

std::size_t MidiEventsAggregator::addSource()
{
    // Growing the vector may move the sources, so references from getSource must not be kept
    // across this call.
    sources.emplace_back();
    return sources.size() - 1;
}

void MidiEventsAggregator::begin()
{
    for (MidiEventsSource& source : sources)
        source.begin();
}

VstEvent* MidiEventsAggregator::next()
{
    MidiEventsSource* earliest = nullptr;
    VstEvent* earliestEvent = nullptr;
    for (MidiEventsSource& source : sources)
    {
        VstEvent* event = source.peek();
        if (event == nullptr)
            continue;
        if (earliestEvent == nullptr || event->deltaFrames <= earliestEvent->deltaFrames)
        {
            earliest = &source;
            earliestEvent = event;
        }
    }
    // Only the chosen source moves on; the others offer the same event again next time.
    if (earliest != nullptr)
        earliest->advance();
    return earliestEvent;
}

int64_t MidiEventsAggregator::getNumEvents()
{
    int64_t total = 0;
    for (MidiEventsSource& source : sources)
        total += source.getNumEvents();
    return total;
}

} // namespace Tamber
