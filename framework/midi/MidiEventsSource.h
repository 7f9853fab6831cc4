#pragma once

#include "framework/midi/IMidiEventsSource.h"

namespace Tamber {

// A read cursor over an array of event pointers that someone else prepared: one
// block of the host's events, or a list taken from a generator. The array is
// borrowed unless the source was told it owns it (then it was made with new[]).
class MidiEventsSource : public IMidiEventsSource
{
public:
    MidiEventsSource() noexcept = default;
    MidiEventsSource(VstEvent** items, int64_t size, bool ownsItems) noexcept;
    ~MidiEventsSource() override;

    MidiEventsSource(MidiEventsSource&& other) noexcept;
    MidiEventsSource& operator=(MidiEventsSource&& other) noexcept;
    MidiEventsSource(const MidiEventsSource&) = delete;
    MidiEventsSource& operator=(const MidiEventsSource&) = delete;

    void begin() override { cursor = 0; }
    VstEvent* next() override;
    int64_t getNumEvents() override { return size; }

    /** Points the source at an array (borrowed or owned) and rewinds. */
    void assign(VstEvent** newItems, int64_t newSize, bool owns) noexcept;

    /** Points the source at the events of a list (borrowed) and rewinds; null empties it. */
    void assign(VstEvents* events) noexcept;

    /** Leaves the source empty. */
    void clear() noexcept { assign(nullptr, 0, false); }

    /** The event at the cursor without moving it; null at the end. */
    VstEvent* peek() const noexcept { return cursor >= 0 && cursor < size ? items[cursor] : nullptr; }

    /** Moves the cursor one event on. */
    void advance() noexcept { ++cursor; }

    /** True while the cursor is before the end. */
    bool hasMore() const noexcept { return cursor < size; }

private:
    void release() noexcept;

    bool ownsItems = false;
    int64_t size = 0;
    int64_t cursor = 0;
    VstEvent** items = nullptr;
};

} // namespace Tamber
