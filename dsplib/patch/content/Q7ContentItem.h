#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

class Q7ContentManager;

/**
    A loaded file shared by reference count: a second load of the same path while the
    item is alive (or still aging after its last release) answers the same item.

    Threads: made, registered and freed by the content manager's thread. retain and
    release are atomic and may come from an audio thread: a registered item's last
    release only tells its manager, which frees it in a later idle call. An item that
    is not registered deletes itself on its last release.
*/
class Q7ContentItem
{
public:
    /** An item of path (copied) owning dataBytes bytes of data; one reference, not
        registered with any manager. */
    Q7ContentItem(const char* path, std::unique_ptr<std::uint8_t[]> data, std::int32_t dataBytes);
    virtual ~Q7ContentItem();

    Q7ContentItem(const Q7ContentItem&) = delete;
    Q7ContentItem& operator=(const Q7ContentItem&) = delete;

    /** Adds a reference; the caller already holds one (a released item is taken back
        only by its manager's load). */
    void retain() noexcept
    {
        [[maybe_unused]] const std::int32_t before = refCount.fetch_add(1, std::memory_order_relaxed);
        assert(before > 0 && "retained without a reference");
    }

    /** Drops one reference; at zero a registered item tells its manager, any other item
        deletes itself. Touches the item only before the count drops, so a release racing
        another holder's last one never reads an item already freed. */
    void release() noexcept;

    const char* getPath() const noexcept { return path.get(); }
    /** Replaces the path by a copy of newPath. */
    void setPath(const char* newPath);

    const std::uint8_t* getData() const noexcept { return data.get(); }
    std::uint8_t* getData() noexcept { return data.get(); }
    std::int32_t getDataBytes() const noexcept { return dataBytes; }
    /** Replaces the data block. */
    void setData(std::unique_ptr<std::uint8_t[]> newData, std::int32_t newBytes) noexcept;

    bool getIsSample() const noexcept { return isSample; }
    Q7ContentManager* getManager() const noexcept { return manager; }
    /** Acquires: an owner that sees it is the only holder left also sees every earlier holder's reads done. */
    std::int32_t getRefCount() const noexcept { return refCount.load(std::memory_order_acquire); }

protected:
    std::unique_ptr<char[]> path;
    std::unique_ptr<std::uint8_t[]> data;
    std::int32_t dataBytes = 0;
    bool isSample = false;

private:
    friend class Q7ContentManager;

    Q7ContentItem* next = nullptr;       ///< the manager's list of registered items
    Q7ContentManager* manager = nullptr; ///< set while registered
    /** 1 at construction; 0 down to -4: released, aging in the manager's idle. */
    std::atomic<std::int32_t> refCount{1};
    bool notifyPending = false; ///< registered by a quiet load, listener not told yet
};

/**
    Items handed from one thread to another (one writer, one reader, no lock): the
    reader pops them into the manager's deferred release, so that freeing happens in
    the manager's idle call and never on the reader's thread.
*/
class Q7ContentQueue
{
public:
    Q7ContentQueue();
    /** Releases every item still held. */
    ~Q7ContentQueue();

    Q7ContentQueue(const Q7ContentQueue&) = delete;
    Q7ContentQueue& operator=(const Q7ContentQueue&) = delete;

    /** Node of the queue and of the manager's release queue. */
    struct Node
    {
        Q7ContentItem* item = nullptr;
        std::atomic<Node*> next{nullptr};
    };

    /** Writer: hands item (and its reference) over; allocates one node. Ignores null. */
    void push(Q7ContentItem* item);
    /** Reader: the oldest item, or absent. */
    Q7ContentItem* front() const noexcept;
    /** Reader: removes the oldest item. With a manager its node and reference go to the
        manager's release queue (nothing is freed here); without one the item is
        released and the node freed at once. */
    void pop(Q7ContentManager* manager) noexcept;

private:
    Node* head;
    Node* tail;
};

} // namespace Fenn::Q7M
