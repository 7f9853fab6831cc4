/*
 * Keeps one pedal flag per held note in an array parallel to the base list, so adding and removing
 * a note must move flag and note together.
 */
#include "dsplib/patch/midi/HeldNotes_withSustain.h"

#include <algorithm>

namespace Fenn::Q7M {

void HeldNotes_withSustain::noteOn(int note) noexcept
{
    if (!isValidNote(note))
        return;
    const int i = indexOf(note);
    if (i >= 0)
    {
        sustained_[i] = 0;
        return;
    }
    sustained_[length_] = 0;
    append(note);
}

void HeldNotes_withSustain::noteOff(int note) noexcept
{
    const int i = indexOf(note);
    if (i < 0)
        return;
    // Done before removeAt, while length_ still counts the removed note: with three notes and i =
    // 1, flag 2 moves to 1.
    std::copy(sustained_ + i + 1, sustained_ + length_, sustained_ + i);
    removeAt(i);
}

bool HeldNotes_withSustain::isSustained(int note) const noexcept
{
    const int i = indexOf(note);
    return i >= 0 && sustained_[i] != 0;
}

void HeldNotes_withSustain::setSustained(int note, bool sustained) noexcept
{
    const int i = indexOf(note);
    if (i >= 0)
        sustained_[i] = sustained ? 1 : 0;
}

} // namespace Fenn::Q7M
