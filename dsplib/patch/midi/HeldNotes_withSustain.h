#pragma once

#include "dsplib/core/HeldNotes.h"

namespace Fenn::Q7M {

/**
    Held notes with a flag per note for notes kept only by the sustain pedal: playing
    a sustained note again makes it held by the key (no change of the list).
*/
class HeldNotes_withSustain : public HeldNotes
{
public:
    /** Clears the flag of a held note (no change); otherwise appends with the flag clear. */
    void noteOn(int note) noexcept override;

    /** Removes the note and its flag, keeping the order of the others. */
    void noteOff(int note) noexcept override;

    /** The note's flag; false when it is not held. */
    bool isSustained(int note) const noexcept;

    /** Sets the flag of a held note; nothing for a note not held. */
    void setSustained(int note, bool sustained) noexcept;

private:
    std::uint8_t sustained_[maxNotes] = {}; // entry i belongs to held note i
};

} // namespace Fenn::Q7M
