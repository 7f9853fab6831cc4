#pragma once

#include <cstdint>

#include "dsplib/patch/patch/Q7MidiRecord.h"

namespace Fenn::Q7M {

/**
    The keys held down, oldest first, for monophonic playing: whether a new note takes
    over the voice under the note priority, and which held note the voice falls back to
    when its key is released. Each entry is a copy of the record that started the note;
    a key is held at most once, and a seventeenth key pushes out the oldest.

    Instruments reach it as Q7Synth::NoteStack. Fixed storage inside its owner; used
    only on the thread that handles the owner's events.
*/
class NoteStack
{
public:
    /** Note priorities, in the order of the "Last|First|Lowest|Highest" menu. */
    enum Mode : std::int32_t
    {
        Last = 0,    ///< the newest note sounds
        First = 1,   ///< the first note held keeps sounding
        Lowest = 2,  ///< the lowest held note sounds
        Highest = 3, ///< the highest held note sounds
    };

    /** Keys held at once. */
    static constexpr std::int32_t capacity = 16;

    void setMode(std::int32_t newMode) noexcept { mode = newMode; }
    std::int32_t getMode() const noexcept { return mode; }

    /** Pushes the note (replacing an earlier entry of its key) and answers whether it
        sounds now under the priority. */
    bool noteOn(const Q7MidiRecord& record) noexcept;

    /** Removes key and answers the record to fall back to, or null when no key is held.
        The pointer stays valid until the stack changes again. */
    const Q7MidiRecord* removeKey(std::int32_t key) noexcept;

    /** Removes key without choosing a fallback. */
    void eraseKey(std::int32_t key) noexcept;

    /** The entry at index (0 the oldest); null from size() on. */
    const Q7MidiRecord* getEntry(std::int32_t index) const noexcept;

    /** Forgets every key; the mode stays. */
    void clear() noexcept { count = 0; }

    std::int32_t size() const noexcept { return count; }

private:
    /** The entry holding key, or -1. */
    std::int32_t find(std::int32_t key) const noexcept;
    void removeAt(std::int32_t index) noexcept;

    std::int32_t mode = Last;
    Q7MidiRecord entries[capacity];
    std::int32_t count = 0;
};

} // namespace Fenn::Q7M
