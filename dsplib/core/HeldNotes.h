#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The MIDI notes held now, oldest first, each at most once. A change counter grows
    with every change of the list, so that per-voice readers can keep a copy and see
    that it changed. Notes outside 0..127 are ignored: as bytes they would alias and
    could overflow the list.
*/
class HeldNotes
{
public:
    static constexpr int maxNotes = 128;

    HeldNotes() noexcept = default;
    virtual ~HeldNotes() = default;

    /** Appends the note unless it is held already; only an append counts as a change. */
    virtual void noteOn(int note) noexcept;

    /** Removes the note, keeping the order of the others; a note not held changes nothing. */
    virtual void noteOff(int note) noexcept;

    /** Empties the list (a change). */
    virtual void clear() noexcept;

    /** The oldest held note, -1 when none is held. */
    int firstNote() const noexcept { return length_ > 0 ? notes_[0] : -1; }
    /** The newest held note, -1 when none is held. */
    int lastNote() const noexcept { return length_ > 0 ? notes_[length_ - 1] : -1; }
    /** The highest held note, -1 when none is held. */
    int highestNote() const noexcept;
    /** The lowest held note, -1 when none is held. */
    int lowestNote() const noexcept;
    bool isHeld(int note) const noexcept { return indexOf(note) >= 0; }

    /** Number of held notes. */
    int count() const noexcept { return length_; }
    /** Held note i (0 is the oldest), 0 <= i < count(). */
    int note(int i) const noexcept { return notes_[i]; }
    /** Grows with every change of the list. */
    std::int32_t changeCounter() const noexcept { return changeCounter_; }

protected:
    static bool isValidNote(int note) noexcept { return note >= 0 && note < maxNotes; }
    int indexOf(int note) const noexcept;
    /** Appends a note that is not held. */
    void append(int note) noexcept;
    /** Removes entry i, moving the later entries down one place. */
    void removeAt(int i) noexcept;

    std::int32_t changeCounter_ = 0;
    std::int32_t length_ = 0;
    std::int8_t notes_[maxNotes] = {};
};

} // namespace Fenn::Q7M
