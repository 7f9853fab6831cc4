/*
 * Keeps the held notes packed at the front of a fixed byte array, in the order they were pressed.
 * Note-on and note-off look the note up first, so a repeat or an unknown note leaves both the list
 * and the change counter alone.
 */
#include "dsplib/core/HeldNotes.h"

#include <algorithm>

namespace Fenn::Q7M {

int HeldNotes::indexOf(int note) const noexcept
{
    if (!isValidNote(note))
        return -1;
    const auto* end = notes_ + length_;
    const auto* found = std::find(notes_, end, static_cast<std::int8_t>(note));
    return found == end ? -1 : static_cast<int>(found - notes_);
}

void HeldNotes::append(int note) noexcept
{
    // No bound check is needed here: noteOn() admits 128 different values once each, so the list
    // cannot outgrow the array.
    notes_[length_++] = static_cast<std::int8_t>(note);
    ++changeCounter_;
}

void HeldNotes::removeAt(int i) noexcept
{
    // The ranges overlap, which std::copy allows because the destination starts before the source.
    std::copy(notes_ + i + 1, notes_ + length_, notes_ + i);
    --length_;
    ++changeCounter_;
}

void HeldNotes::noteOn(int note) noexcept
{
    if (isValidNote(note) && indexOf(note) < 0)
        append(note);
}

void HeldNotes::noteOff(int note) noexcept
{
    const int i = indexOf(note);
    if (i >= 0)
        removeAt(i);
}

void HeldNotes::clear() noexcept
{
    length_ = 0;
    ++changeCounter_;
}

int HeldNotes::highestNote() const noexcept
{
    return length_ > 0 ? *std::max_element(notes_, notes_ + length_) : -1;
}

int HeldNotes::lowestNote() const noexcept
{
    return length_ > 0 ? *std::min_element(notes_, notes_ + length_) : -1;
}

} // namespace Fenn::Q7M
