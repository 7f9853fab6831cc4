/*
 * Keeps float buffers in linked lists so that the audio thread can take and return them without
 * allocating. allocate builds a batch and publishes it through pending; acquire adopts that batch
 * once its own free list is empty, and release puts buffers back on that list. A separate chain,
 * owned, links the nodes for deletion wherever they currently are.
 */
#include "dsplib/instruments/shared/RealtimeBufferCache.h"

#include "dsplib/core/Q7Log.h"

namespace Fenn::Q7M {

RealtimeBufferCache::~RealtimeBufferCache()
{
    freeAll();
}

void RealtimeBufferCache::freeAll() noexcept
{
    // The chain includes nodes that are handed out, so pointers still held by a voice are dangling
    // after this.
    while (Node* n = owned)
    {
        owned = n->nextOwned;
        delete n;
    }
    // Pending nodes were deleted through owned as well, so only the pointer is dropped.
    pending.store(nullptr, std::memory_order_relaxed);
    freeList = nullptr;
    freeCount = 0;
    existing.store(0, std::memory_order_relaxed);
}

RealtimeBufferCache::Node* RealtimeBufferCache::makeBatch(std::int32_t count)
{
    Node* batch = nullptr;
    for (std::int32_t i = 0; i < count; ++i)
    {
        auto node = std::make_unique<Node>();
        node->storage = std::make_unique<float[]>(static_cast<std::size_t>(length));
        node->data = node->storage.get();
        node->length = length;
        node->next = batch;
        // Linking each node into owned before making the next lets freeAll reach it even if a
        // later allocation throws.
        node->nextOwned = owned;
        owned = node.get();
        batch = node.release();
    }
    existing.fetch_add(count, std::memory_order_relaxed);
    return batch;
}

void RealtimeBufferCache::configure(std::int32_t bufferLength, std::int32_t wantedCount)
{
    if (bufferLength != length)
    {
        freeAll();
        length = bufferLength > 0 ? bufferLength : 0;
    }
    wanted.store(wantedCount, std::memory_order_relaxed);
    allocate();
    // Every buffer made so far is free again: the owner gave its voices back first.
    pending.store(nullptr, std::memory_order_relaxed);
    freeList = nullptr;
    freeCount = 0;
    // The walk also meets the batch allocate has just published; pending is cleared first, or
    // those nodes could be listed twice.
    for (Node* n = owned; n; n = n->nextOwned)
    {
        n->next = freeList;
        freeList = n;
        ++freeCount;
    }
}

void RealtimeBufferCache::allocate()
{
    // With 4 wanted and none existing, 12 are made.
    const std::int32_t missing =
        wanted.load(std::memory_order_relaxed) + reserve - existing.load(std::memory_order_relaxed);
    // A waiting batch must not be overwritten, or its nodes would never reach the free list.
    if (missing <= 0 || length <= 0 || pending.load(std::memory_order_acquire) != nullptr)
        return;
    Node* batch = makeBatch(missing);
    // The release store pairs with the exchange in adoptPending, so the audio thread sees fully
    // built nodes.
    pending.store(batch, std::memory_order_release);
    logMessage(kxLogContent, "RealtimeBufferCache assigned %d new buffers", missing);
}

void RealtimeBufferCache::adoptPending() noexcept
{
    Node* batch = pending.exchange(nullptr, std::memory_order_acq_rel);
    while (batch)
    {
        // Read first, because release overwrites next with the free-list link.
        Node* next = batch->next;
        release(batch);
        batch = next;
    }
}

RealtimeBufferCache::Node* RealtimeBufferCache::acquire() noexcept
{
    if (freeList == nullptr)
        adoptPending();
    Node* node = freeList;
    if (node)
    {
        freeList = node->next;
        node->next = nullptr;
        --freeCount;
    }
    // Only a take asks for one more: a voice that keeps asking while none is free would
    // otherwise grow the count by one a block until idle.
    if (node && freeCount < reserve)
        wanted.fetch_add(1, std::memory_order_relaxed);
    // Null when neither the free list nor a pending batch had a buffer, so callers must check.
    return node;
}

void RealtimeBufferCache::release(Node* node) noexcept
{
    if (node == nullptr)
        return;
    // The last buffer returned is the next one taken. Returning a node twice would link the list
    // into a loop.
    node->next = freeList;
    freeList = node;
    ++freeCount;
}

} // namespace Fenn::Q7M
