/*
 * Collects MIDI events in one list while the other is with the consumer. Producers append to the
 * current list under a spin lock, and takeEvents swaps the two lists and hands out the filled one.
 * Each list has its own half of the record pool, so new events do not overwrite records still
 * being read.
 */
#include "framework/midi/MidiEventsGenerator.h"

#include "framework/midi/MidiEvents.h"
#include "platform/CpuPause.h"

namespace Tamber {

MidiEventsGenerator::MidiEventsGenerator(uint32_t eventCapacity)
    : capacity(eventCapacity), pool(2 * static_cast<std::size_t>(eventCapacity))
{
    lists[0] = allocateVstEvents(static_cast<int>(capacity));
    lists[1] = allocateVstEvents(static_cast<int>(capacity));
}

MidiEventsGenerator::~MidiEventsGenerator()
{
    freeVstEvents(lists[0]);
    freeVstEvents(lists[1]);
}

bool MidiEventsGenerator::tryLock() noexcept
{
    // The exchange returns the previous value, so false means this caller has just taken the lock;
    // the acquire pairs with the release in unlock.
    return !appending.exchange(true, std::memory_order_acquire);
}

void MidiEventsGenerator::lock() noexcept
{
    while (!tryLock())
        Platform::cpuPause();
}

void MidiEventsGenerator::unlock() noexcept
{
    appending.store(false, std::memory_order_release);
}

bool MidiEventsGenerator::scheduleEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, int deltaFrames)
{
    lock();
    const int32_t list = currentList.load(std::memory_order_relaxed);
    VstEvents* events = lists[list];
    const auto used = static_cast<uint32_t>(events->numEvents);
    const bool room = used < capacity;
    if (room)
    {
        // With a capacity of 256, the fourth event of list 1 uses record 256 + 3 = 259.
        VstMidiEvent& record = pool[static_cast<std::size_t>(list) * capacity + used];
        makeMidiEvent(record, status, data1, data2, data3, deltaFrames);
        VstEvent** slots = events->events;
        slots[used] = reinterpret_cast<VstEvent*>(&record);
        events->numEvents = static_cast<int32_t>(used + 1);
    }
    unlock();
    return room;
}

bool MidiEventsGenerator::hasPendingEvents()
{
    lock();
    const bool pending = lists[currentList.load(std::memory_order_relaxed)]->numEvents != 0;
    unlock();
    return pending;
}

// The returned list stays valid until the next call, which empties it whether or not the lock is
// free. It tries the lock once instead of spinning, so the caller never waits for a producer.
VstEvents* MidiEventsGenerator::takeEvents() noexcept
{
    const int32_t current = currentList.load(std::memory_order_relaxed);
    VstEvents* other = lists[1 - current];
    if (!tryLock())
    {
        // A producer is appending to the current list right now: hand out nothing
        // this block; its events are taken with the next one.
        other->numEvents = 0;
        return other;
    }
    // The other list must be emptied before the swap makes it current, or producers would append
    // after events already handed out.
    other->numEvents = 0;
    currentList.store(1 - current, std::memory_order_relaxed);
    unlock();
    return lists[current];
}

} // namespace Tamber
