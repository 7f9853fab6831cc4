/*
 * Keeps the held keys packed in arrival order, index 0 the oldest and count - 1 the newest. noteOn
 * and removeKey apply the same mode, one to judge the new note and the other to pick the fallback,
 * so a new priority needs a case in both.
 */
#include "dsplib/patch/synth/NoteStack.h"

namespace Fenn::Q7M {

std::int32_t NoteStack::find(std::int32_t key) const noexcept
{
    for (std::int32_t i = 0; i < count; ++i)
        if (entries[i].data1 == key)
            return i;
    return -1;
}

void NoteStack::removeAt(std::int32_t index) noexcept
{
    for (std::int32_t i = index; i + 1 < count; ++i)
        entries[i] = entries[i + 1];
    --count;
}

bool NoteStack::noteOn(const Q7MidiRecord& record) noexcept
{
    // Done before the capacity test, so repeating a key in a full stack makes it the newest
    // without pushing out another.
    if (const std::int32_t held = find(record.data1); held >= 0)
        removeAt(held);
    if (count == capacity)
        removeAt(0);
    entries[count++] = record;

    const std::int32_t key = record.data1;
    switch (mode)
    {
    case First: return count == 1;
    case Lowest:
    case Highest:
        for (std::int32_t i = 0; i + 1 < count; ++i)
        {
            // Example: with 60 held under Lowest, a new 64 is refused but stays stacked as a later
            // fallback.
            const std::int32_t other = entries[i].data1;
            if (mode == Lowest ? other < key : other > key)
                return false;
        }
        return true;
    default: return true;
    }
}

const Q7MidiRecord* NoteStack::removeKey(std::int32_t key) noexcept
{
    eraseKey(key);
    if (count == 0)
        return nullptr;
    // The newest entry is the answer for Last and the starting candidate for Lowest and Highest.
    std::int32_t chosen = count - 1;
    switch (mode)
    {
    case First: chosen = 0; break;
    case Lowest:
    case Highest:
        for (std::int32_t i = 0; i < count; ++i)
            if (mode == Lowest ? entries[i].data1 < entries[chosen].data1 : entries[i].data1 > entries[chosen].data1)
                chosen = i;
        break;
    default: break;
    }
    return &entries[chosen];
}

void NoteStack::eraseKey(std::int32_t key) noexcept
{
    if (const std::int32_t held = find(key); held >= 0)
        removeAt(held);
}

const Q7MidiRecord* NoteStack::getEntry(std::int32_t index) const noexcept
{
    return index >= 0 && index < count ? &entries[index] : nullptr;
}

} // namespace Fenn::Q7M
