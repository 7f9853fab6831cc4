#include "framework/midi/MidiEventsScheduler.h"

#include "framework/midi/MidiEvents.h"

#include <bit>

namespace Tamber {

MidiEventsScheduler::MidiEventsScheduler(std::size_t capacity)
    : ring(std::bit_ceil(capacity > 0 ? capacity : std::size_t{1})), mask(ring.size() - 1)
{
}

bool MidiEventsScheduler::scheduleEvent(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int deltaFrames)
{
    if (count == ring.size())
        return false;

    // Walk back from the end past every event that is later than the new one, moving
    // each one place on; equal deltas stop the walk, so they keep their order.
    std::size_t position = count;
    while (position > 0 && at(position - 1).deltaFrames > deltaFrames)
    {
        at(position) = at(position - 1);
        --position;
    }
    makeMidiEvent(at(position), b0, b1, b2, b3, deltaFrames);
    ++count;
    return true;
}

bool MidiEventsScheduler::peekEvent(VstMidiEvent*& event) noexcept
{
    if (count == 0)
    {
        event = nullptr;
        return false;
    }
    event = &at(0);
    return true;
}

void MidiEventsScheduler::popEvent() noexcept
{
    if (count == 0)
        return;
    readIndex = (readIndex + 1) & mask;
    --count;
}

void MidiEventsScheduler::shiftEvents(int frames) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        VstMidiEvent& event = at(i);
        event.deltaFrames = event.deltaFrames > frames ? event.deltaFrames - frames : 0;
    }
}

} // namespace Tamber
