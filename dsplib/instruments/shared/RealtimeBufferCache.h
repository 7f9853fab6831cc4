#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    A pool of preallocated float buffers of one length, handed out on the audio thread
    without allocation and topped up from idle: delay lines for voices that start at
    any note-on.

    Threads: acquire and release on the audio thread; allocate on the idle thread, which
    hands a new batch over by atomic exchange; configure and the destructor while
    neither runs (the owner's stream set-up, with every buffer given back).
*/
class RealtimeBufferCache
{
public:
    /** Free buffers kept beyond the wanted count; at this many free or fewer, the wanted count grows. */
    static constexpr std::int32_t reserve = 8;

    /** One buffer of the pool. */
    struct Node
    {
        float* data = nullptr;
        std::int32_t length = 0;
        Node* next = nullptr;      ///< free list or pending batch
        Node* nextOwned = nullptr; ///< every node of the pool, for freeing
        std::unique_ptr<float[]> storage;
    };

    RealtimeBufferCache() noexcept = default;
    ~RealtimeBufferCache();

    RealtimeBufferCache(const RealtimeBufferCache&) = delete;
    RealtimeBufferCache& operator=(const RealtimeBufferCache&) = delete;

    /** A new length discards every buffer; then the pool is topped up as allocate does
        and every buffer is free again. */
    void configure(std::int32_t bufferLength, std::int32_t wanted);
    /** Idle: when fewer than wanted + reserve buffers exist and no batch waits, makes the
        missing ones as a pending batch for the audio thread. */
    void allocate();
    /** Audio thread: a free buffer (its contents undefined), or none; adopts a pending
        batch when the free list is empty, and asks for more when few are left. */
    Node* acquire() noexcept;
    /** Audio thread: gives a buffer back. */
    void release(Node* node) noexcept;

    std::int32_t getWanted() const noexcept { return wanted.load(std::memory_order_relaxed); }
    std::int32_t getBufferCount() const noexcept { return existing.load(std::memory_order_relaxed); }
    std::int32_t getFreeCount() const noexcept { return freeCount; }
    std::int32_t getBufferLength() const noexcept { return length; }

private:
    Node* makeBatch(std::int32_t count);
    void freeAll() noexcept;
    void adoptPending() noexcept;

    std::int32_t length = 0;
    std::atomic<std::int32_t> wanted{0};
    std::atomic<std::int32_t> existing{0};
    std::atomic<Node*> pending{nullptr};
    Node* freeList = nullptr;   ///< audio thread
    std::int32_t freeCount = 0; ///< audio thread
    Node* owned = nullptr;      ///< every node made (idle and set-up threads)
};

} // namespace Fenn::Q7M
