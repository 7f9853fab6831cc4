#pragma once

#include <cstddef>
#include <cstdint>

namespace Fenn::Q7M {

class Q7Voice;
class Q7VoiceUser;

/**
    The fixed pool of voice records that every instrument of one patch shares. Records
    are allocated once, at construction, with room for the largest voice type of the
    instruments the patch will hold; handing one out builds it as the taking
    instrument's voice type, giving it back builds a plain Q7Voice again. When the pool
    is at its limit the quietest active voice is taken from its owner.

    Built by the patch's host before the patch and destroyed after every instrument
    released its voices. Threads: every operation but construction and destruction
    runs on the patch's audio thread; nothing allocates there.
*/
class Q7VoiceManager
{
public:
    /** The most records a pool holds. */
    static constexpr std::int32_t maxVoices = 64;
    /** Records are aligned to, and sized in multiples of, this many bytes. */
    static constexpr std::size_t recordAlignment = 32;

    /** A pool of count records (held to 0..64) of at least voiceBytes bytes each. */
    Q7VoiceManager(std::size_t voiceBytes, std::int32_t count);
    virtual ~Q7VoiceManager();

    Q7VoiceManager(const Q7VoiceManager&) = delete;
    Q7VoiceManager& operator=(const Q7VoiceManager&) = delete;

    /**
        A record for user, built as its voice type (level Q7Voice::handOutLevel, owner
        user). Below the limit a free record is taken; at the limit the quietest active
        voice (ties to the newer) is taken from its owner through removeVoice. Absent
        when the limit is 0, or when user's voices do not fit the records.
    */
    Q7Voice* allocateVoice(Q7VoiceUser* user) noexcept;

    /** Gives a handed-out record back to the free list (as a plain Q7Voice). */
    void freeVoice(Q7Voice* voice) noexcept;

    /** Takes the quietest active voice from its owner: softly through stealVoice (the
        owner gives it back after its fade), else at once through removeVoice. */
    void stealQuietestVoice(bool soft) noexcept;

    /**
        The quietest stealable voice of a list starting at first: unweighted along
        nextInUser (ties to the later, older voice), weighted along nextInPatch, where
        each older voice must be quieter than the best by a bias of 1, 0.9, 0.81...
        The first voice is the answer when no later one qualifies; absent for no list.
    */
    static Q7Voice* findQuietestVoice(Q7Voice* first, bool weighted) noexcept;

    /** Limits the active voices to min(n, pool size) (stealing later, not at once); answers the pool size. */
    std::int32_t setVoiceLimit(std::int32_t n) noexcept;

    std::int32_t getVoiceLimit() const noexcept { return voiceLimit; }
    std::int32_t getNumActiveVoices() const noexcept { return activeCount; }
    std::int32_t getPoolSize() const noexcept { return poolSize; }
    /** Usable bytes of one record. */
    std::size_t getVoiceBytes() const noexcept { return voiceBytes; }

private:
    struct Entry
    {
        Q7Voice* voice = nullptr;
        Q7VoiceUser* owner = nullptr;
        Entry* next = nullptr;
        Entry* previous = nullptr;
        void* storage = nullptr;
    };

    /** The quietest active entry from the newest on; ties go to the newer. */
    Entry* quietestActive() noexcept;
    /** Destroys the record's voice and builds user's voice type (a plain Q7Voice without user). */
    Q7Voice* rebuild(Entry& entry, Q7VoiceUser* user) noexcept;
    void unlinkActive(Entry& entry) noexcept;
    void pushFree(Entry& entry) noexcept;

    std::size_t voiceBytes = 0;
    std::int32_t poolSize = 0;
    Entry entries[maxVoices];
    Entry* freeHead = nullptr;
    Entry* activeHead = nullptr;
    std::int32_t activeCount = 0;
    std::int32_t voiceLimit = 0;
};

} // namespace Fenn::Q7M
