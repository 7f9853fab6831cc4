/*
 * Keeps a fixed pool of equally sized records and hands them to instruments, taking over the
 * quietest active one when the limit is reached or no record is free. An entry is on either the
 * free or the active list; both use the same links, so it must leave one before joining the other.
 * Storage is allocated once, in the constructor, and a handover only rebuilds the object inside
 * it. When a voice is taken away, its owner is told before the record is rebuilt.
 */
#include "dsplib/patch/voices/Q7VoiceManager.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

Q7VoiceManager::Q7VoiceManager(std::size_t bytes, std::int32_t count)
{
    poolSize = std::clamp(count, 0, maxVoices);
    const std::size_t needed = std::max(bytes, sizeof(Q7Voice));
    // Rounds up to a whole multiple of recordAlignment: if that were 16, 100 bytes would become
    // 112.
    voiceBytes = (needed + recordAlignment - 1) / recordAlignment * recordAlignment;
    for (std::int32_t i = 0; i < poolSize; ++i)
    {
        Entry& entry = entries[i];
        entry.storage = ::operator new(voiceBytes, std::align_val_t(recordAlignment));
        entry.voice = new (entry.storage) Q7Voice();
        entry.voice->poolIndex = i;
    }
    // The free list in index order: entry 0 is handed out first.
    for (std::int32_t i = poolSize - 1; i >= 0; --i)
        pushFree(entries[i]);
    voiceLimit = poolSize;
}

Q7VoiceManager::~Q7VoiceManager()
{
    for (std::int32_t i = 0; i < poolSize; ++i)
    {
        entries[i].voice->~Q7Voice();
        ::operator delete(entries[i].storage, std::align_val_t(recordAlignment));
    }
}

void Q7VoiceManager::pushFree(Entry& entry) noexcept
{
    entry.previous = nullptr;
    entry.next = freeHead;
    freeHead = &entry;
}

void Q7VoiceManager::unlinkActive(Entry& entry) noexcept
{
    if (entry.previous)
        entry.previous->next = entry.next;
    else
        activeHead = entry.next;
    if (entry.next)
        entry.next->previous = entry.previous;
    entry.next = entry.previous = nullptr;
}

Q7Voice* Q7VoiceManager::rebuild(Entry& entry, Q7VoiceUser* user) noexcept
{
    // A new object starts with poolIndex -1, so the index is saved across the rebuild; freeVoice
    // finds the entry by it.
    const std::int32_t index = entry.voice->poolIndex;
    entry.voice->~Q7Voice();
    entry.voice = user ? user->createVoiceIn(entry.storage) : new (entry.storage) Q7Voice();
    entry.voice->poolIndex = index;
    return entry.voice;
}

Q7VoiceManager::Entry* Q7VoiceManager::quietestActive() noexcept
{
    Entry* best = activeHead;
    // The comparison is strict, so among equal levels the entry nearer the head wins. Voices just
    // handed out carry handOutLevel and lose to anything quieter.
    for (Entry* e = activeHead ? activeHead->next : nullptr; e; e = e->next)
        if (e->voice->level < best->voice->level)
            best = e;
    return best;
}

Q7Voice* Q7VoiceManager::allocateVoice(Q7VoiceUser* user) noexcept
{
    assert(user != nullptr);
    // A voice type larger than the records would be built past their end.
    if (user == nullptr || user->getVoiceSize() > voiceBytes)
        return nullptr;
    Entry* entry = nullptr;
    // A limit lowered below activeCount, say to 6 with 10 active, stops no voice: new ones take
    // over active entries, and the count stays 10 until voices are freed.
    if (activeCount < voiceLimit && freeHead != nullptr)
    {
        entry = freeHead;
        freeHead = entry->next;
        entry->previous = nullptr;
        entry->next = activeHead;
        if (activeHead)
            activeHead->previous = entry;
        activeHead = entry;
        ++activeCount;
    }
    else
    {
        // Null when nothing is active, as with a limit of 0. The owner's removeVoice must only
        // detach the voice here: calling freeVoice from it would put the entry on the free list
        // while it is being handed out.
        entry = quietestActive();
        if (entry == nullptr)
            return nullptr;
        // The entry keeps its place among the active ones: it only changes hands.
        if (entry->owner)
            entry->owner->removeVoice(entry->voice, nullptr);
    }
    Q7Voice* voice = rebuild(*entry, user);
    voice->owner = user;
    entry->owner = user;
    voice->level = Q7Voice::handOutLevel;
    return voice;
}

void Q7VoiceManager::freeVoice(Q7Voice* voice) noexcept
{
    if (voice == nullptr || voice->poolIndex < 0 || voice->poolIndex >= poolSize)
        return;
    Entry& entry = entries[voice->poolIndex];
    assert(entry.voice == voice);
    if (entry.owner == nullptr)
        return; // already free: a second release must not link the entry twice
    entry.owner = nullptr;
    --activeCount;
    unlinkActive(entry);
    // Runs the instrument type's destructor and leaves a plain Q7Voice, so the caller must no
    // longer use its pointer as its own type.
    rebuild(entry, nullptr);
    pushFree(entry);
}

void Q7VoiceManager::stealQuietestVoice(bool soft) noexcept
{
    Entry* entry = quietestActive();
    if (entry == nullptr)
        return;
    Q7VoiceUser* owner = entry->owner;
    if (soft)
    {
        // The entry stays active and counted until it is released through freeVoice.
        if (owner)
            owner->stealVoice(entry->voice, nullptr);
        return;
    }
    if (owner)
        owner->removeVoice(entry->voice, nullptr);
    // Returns early if the owner already released the voice inside removeVoice.
    freeVoice(entry->voice);
}

Q7Voice* Q7VoiceManager::findQuietestVoice(Q7Voice* first, bool weighted) noexcept
{
    if (first == nullptr)
        return nullptr;
    // The first voice is the fallback whatever its state; later ones must have a state above 0,
    // and they win ties.
    Q7Voice* candidate = first;
    float best = first->level;
    if (!weighted)
    {
        for (Q7Voice* v = first->nextInUser; v; v = v->nextInUser)
            if (v->level <= best && v->state > 0)
            {
                candidate = v;
                best = v->level;
            }
        return candidate;
    }
    float bias = 1.0f;
    // Later voices carry a shrinking handicap of 1, 0.9, 0.81 and so on; the first has none. With
    // levels 1.5, 0.3 and 0.35 the sums are 1.5, 1.3 and 1.25, so the third wins although the
    // second is quieter.
    for (Q7Voice* v = first->nextInPatch; v; v = v->nextInPatch)
    {
        if (v->level + bias <= best && v->state > 0)
        {
            candidate = v;
            best = v->level + bias;
        }
        bias *= 0.9f;
    }
    return candidate;
}

std::int32_t Q7VoiceManager::setVoiceLimit(std::int32_t n) noexcept
{
    voiceLimit = std::clamp(n, 0, poolSize);
    // Answers the pool size, not the clamped limit.
    return poolSize;
}

} // namespace Fenn::Q7M
