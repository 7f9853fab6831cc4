#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace Tamber {

// A fixed set of preallocated objects, handed out and taken back without
// allocating: items [0, top) are idle, items [top, capacity) are in use. The
// object given back last is the next one taken, so a voice that just ended (and
// whose memory is warm) is reused first. The pool owns its items and deletes
// them all when it goes. With Tamber::DummyMutex it takes no lock.
template <class T, class Mutex>
class LockFreePtrPool
{
public:
    /** An empty pool with room for capacity items. */
    explicit LockFreePtrPool(std::size_t capacity) : items_(new T*[capacity]()), capacity_(capacity) {}

    LockFreePtrPool(const LockFreePtrPool&) = delete;
    LockFreePtrPool& operator=(const LockFreePtrPool&) = delete;

    /** Deletes every item, idle or not. */
    virtual ~LockFreePtrPool()
    {
        for (std::size_t i = 0; i < capacity_; ++i)
            delete items_[i];
    }

    /**
     * Puts a new idle item into the pool while it is being filled (before first
     * use); the pool owns it from then on. False (item not taken) when full.
     */
    bool add(T* item)
    {
        std::lock_guard<Mutex> lock(mutex_);
        if (item == nullptr || top_ >= capacity_ || items_[top_] != nullptr)
            return false;
        items_[top_++] = item;
        return true;
    }

    /** The idle item given back last, or null when none is idle. */
    T* take() noexcept
    {
        std::lock_guard<Mutex> lock(mutex_);
        if (top_ == 0)
            return nullptr;
        return items_[--top_];
    }

    /** Makes an in-use item idle again; an item that is not in use here is ignored. */
    void giveBack(T* item) noexcept
    {
        std::lock_guard<Mutex> lock(mutex_);
        for (std::size_t i = top_; i < capacity_; ++i)
        {
            if (items_[i] == item)
            {
                std::swap(items_[i], items_[top_]);
                ++top_;
                return;
            }
        }
    }

    /** The item at index (idle below getTop(), in use from it), or null outside. */
    T* getItem(std::size_t index) const noexcept { return index < capacity_ ? items_[index] : nullptr; }

    /** Number of idle items. */
    std::size_t getTop() const noexcept { return top_; }

    /** Number of items the pool can hold. */
    std::size_t getCapacity() const noexcept { return capacity_; }

private:
    std::unique_ptr<T*[]> items_;
    std::size_t top_ = 0;
    std::size_t capacity_;
    mutable Mutex mutex_;
};

} // namespace Tamber
