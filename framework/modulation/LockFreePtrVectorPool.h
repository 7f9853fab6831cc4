#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Tamber {

// A pool of preallocated objects handed out by pointer: a vector of the free ones
// and a count of those in use. The instrument keeps one of modulation links so that
// voices can connect and disconnect on the audio thread without allocating.
//
// Only grow, ensureFree and takeGrowing allocate, and they belong to the UI thread
// (with audio processing held off, since the audio thread takes and gives back
// links too). take and giveBack never allocate: the free vector always has room
// for every object the pool made. With Tamber::DummyMutex nothing is locked; the
// owner keeps the two threads apart.
template <class T, class Mutex>
class LockFreePtrVectorPool
{
public:
    /** How many objects a growth adds when the pool runs empty. */
    static constexpr std::size_t growthStep = 16;

    /** A pool holding count fresh objects. */
    explicit LockFreePtrVectorPool(std::size_t count = 0) { grow(count); }

    LockFreePtrVectorPool(const LockFreePtrVectorPool&) = delete;
    LockFreePtrVectorPool& operator=(const LockFreePtrVectorPool&) = delete;

    /** Deletes the free objects; objects still in use are their holders' to give back first. */
    virtual ~LockFreePtrVectorPool()
    {
        for (T* item : free_)
            delete item;
    }

    /** The last object given back, or null when none is free. Never allocates (audio thread). */
    T* take() noexcept
    {
        std::lock_guard<Mutex> lock(mutex_);
        if (free_.empty())
            return nullptr;
        T* item = free_.back();
        free_.pop_back();
        ++inUse_;
        return item;
    }

    /** As take, but first makes growthStep new objects when none is free (UI thread). */
    T* takeGrowing()
    {
        if (numFree() == 0)
            grow(growthStep);
        return take();
    }

    /** Returns an object taken from this pool. Never allocates. */
    void giveBack(T* item) noexcept
    {
        if (item == nullptr)
            return;
        std::lock_guard<Mutex> lock(mutex_);
        free_.push_back(item); // capacity covers every object made, so no reallocation
        --inUse_;
    }

    /** Makes count new objects (UI thread). */
    void grow(std::size_t count)
    {
        std::lock_guard<Mutex> lock(mutex_);
        made_ += count;
        free_.reserve(made_);
        for (std::size_t i = 0; i < count; ++i)
            free_.push_back(new T());
    }

    /** Grows by growthStep at a time until at least minimum objects are free (UI thread). */
    void ensureFree(std::size_t minimum)
    {
        while (numFree() < minimum)
            grow(growthStep);
    }

    /** Objects ready to be taken. */
    std::size_t numFree() const noexcept
    {
        std::lock_guard<Mutex> lock(mutex_);
        return free_.size();
    }

    /** Objects taken and not given back. */
    std::int64_t numInUse() const noexcept
    {
        std::lock_guard<Mutex> lock(mutex_);
        return inUse_;
    }

private:
    std::vector<T*> free_;
    std::int64_t inUse_ = 0;
    std::size_t made_ = 0;
    mutable Mutex mutex_;
};

} // namespace Tamber
