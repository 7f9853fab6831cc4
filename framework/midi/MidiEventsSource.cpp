/*
 * Keeps a pointer array, its length and a cursor, and deletes the array only when it was handed
 * over as owned. Assignment, move assignment and destruction all go through release, while a move
 * empties the other source so that one owner remains.
 */
#include "framework/midi/MidiEventsSource.h"

#include <utility>

namespace Tamber {

MidiEventsSource::MidiEventsSource(VstEvent** newItems, int64_t newSize, bool owns) noexcept
{
    assign(newItems, newSize, owns);
}

MidiEventsSource::~MidiEventsSource()
{
    release();
}

MidiEventsSource::MidiEventsSource(MidiEventsSource&& other) noexcept
    : ownsItems(std::exchange(other.ownsItems, false)), size(std::exchange(other.size, 0)),
      cursor(std::exchange(other.cursor, 0)), items(std::exchange(other.items, nullptr))
{
}

MidiEventsSource& MidiEventsSource::operator=(MidiEventsSource&& other) noexcept
{
    if (this != &other)
    {
        release();
        ownsItems = std::exchange(other.ownsItems, false);
        size = std::exchange(other.size, 0);
        cursor = std::exchange(other.cursor, 0);
        items = std::exchange(other.items, nullptr);
    }
    return *this;
}

VstEvent* MidiEventsSource::next()
{
    // The cursor moves on even past the end, where peek answers null; begin makes the events
    // readable again.
    VstEvent* event = peek();
    ++cursor;
    return event;
}

void MidiEventsSource::assign(VstEvent** newItems, int64_t newSize, bool owns) noexcept
{
    // Assigning the array already held must not release it, or items would point at deleted
    // memory.
    if (newItems != items)
        release();
    items = newItems;
    // A null array or negative size counts as empty, so peek never indexes it.
    size = newItems != nullptr && newSize > 0 ? newSize : 0;
    ownsItems = owns && newItems != nullptr;
    cursor = 0;
}

void MidiEventsSource::assign(VstEvents* events) noexcept
{
    if (events == nullptr)
        assign(nullptr, 0, false);
    else
        assign(events->events, events->numEvents, false);
}

void MidiEventsSource::release() noexcept
{
    if (ownsItems)
        delete[] items;
    ownsItems = false;
    items = nullptr;
}

} // namespace Tamber
