/*
 * Counts references to loaded data and passes items between two threads through a linked list that
 * needs no lock because each end belongs to one thread. The list ends in an empty node: push fills
 * it and links a new one behind, while front and pop take a node only once it has a successor. A
 * popped node can carry its item on to the manager, so the reader need not free anything.
 */
#include "dsplib/patch/content/Q7ContentItem.h"

#include <cassert>
#include <string>

#include "dsplib/patch/content/Q7ContentManager.h"

namespace Fenn::Q7M {

// data is declared before dataBytes, so the size test sees the pointer already moved in; without
// data the size is 0.
Q7ContentItem::Q7ContentItem(const char* path_, std::unique_ptr<std::uint8_t[]> data_, std::int32_t dataBytes_)
    : data(std::move(data_)), dataBytes(data ? dataBytes_ : 0)
{
    setPath(path_);
}

Q7ContentItem::~Q7ContentItem() = default;

void Q7ContentItem::setPath(const char* newPath)
{
    if (newPath == path.get())
        return;
    if (newPath == nullptr)
    {
        path.reset();
        return;
    }
    const std::size_t n = std::char_traits<char>::length(newPath);
    // Copied before the old path is freed, so newPath may point into it.
    auto copy = std::make_unique_for_overwrite<char[]>(n + 1);
    std::char_traits<char>::copy(copy.get(), newPath, n + 1);
    path = std::move(copy);
}

void Q7ContentItem::setData(std::unique_ptr<std::uint8_t[]> newData, std::int32_t newBytes) noexcept
{
    data = std::move(newData);
    dataBytes = data ? newBytes : 0;
}

void Q7ContentItem::release() noexcept
{
    // The manager is read while this reference still keeps the item: once the count has
    // dropped, the holder of the last reference (or the manager's idle, after it) may free
    // the item at any moment, so nothing here touches it after the decrement.
    Q7ContentManager* const owner = manager;
    const std::int32_t before = refCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "released more often than retained");
    if (before != 1)
        return;
    if (owner != nullptr)
        owner->noteRelease();
    else
        delete this;
}

Q7ContentQueue::Q7ContentQueue() : head(new Node), tail(head) {}

Q7ContentQueue::~Q7ContentQueue()
{
    while (head)
    {
        Node* following = head->next.load(std::memory_order_acquire);
        if (head->item)
            head->item->release();
        delete head;
        head = following;
    }
}

void Q7ContentQueue::push(Q7ContentItem* item)
{
    if (item == nullptr)
        return;
    Node* empty = new Node;
    // The item is stored before next is published, so a reader whose acquiring load finds next
    // also sees the item.
    tail->item = item;
    tail->next.store(empty, std::memory_order_release);
    tail = empty;
}

Q7ContentItem* Q7ContentQueue::front() const noexcept
{
    return head->next.load(std::memory_order_acquire) != nullptr ? head->item : nullptr;
}

void Q7ContentQueue::pop(Q7ContentManager* manager) noexcept
{
    Node* following = head->next.load(std::memory_order_acquire);
    if (following == nullptr)
        return;
    Node* old = head;
    head = following;
    // The writer left this node when it linked the next one, so the reader owns it and may relink
    // it elsewhere.
    old->next.store(nullptr, std::memory_order_relaxed);
    if (manager)
    {
        manager->recycleNode(old);
        return;
    }
    if (old->item)
        old->item->release();
    delete old;
}

} // namespace Fenn::Q7M
