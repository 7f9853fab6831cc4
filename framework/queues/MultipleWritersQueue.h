#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace Tamber {

// A bounded ring with any number of writers, serialised by a mutex, and one
// lock-free reader (the UI thread). It holds capacity - 1 entries; a writer that
// finds it full waits for the reader instead of dropping anything.
template <class T>
class MultipleWritersQueue
{
public:
    /** Allocates capacity slots once (capacity >= 2). */
    explicit MultipleWritersQueue(std::uint32_t capacity) : capacity_(capacity), slots_(new T[capacity]{})
    {
        assert(capacity >= 2);
    }

    virtual ~MultipleWritersQueue() = default;

    MultipleWritersQueue(const MultipleWritersQueue&) = delete;
    MultipleWritersQueue& operator=(const MultipleWritersQueue&) = delete;

    /** Appends value; while the ring is full the writer releases the mutex and waits. */
    void push(const T& value)
    {
        for (;;)
        {
            {
                std::lock_guard lock(writersMutex_);
                const std::uint32_t write = write_.load(std::memory_order_relaxed);
                const std::uint32_t next = (write + 1) % capacity_;
                if (next != read_.load(std::memory_order_acquire))
                {
                    slots_[write] = value;
                    write_.store(next, std::memory_order_release);
                    return;
                }
            }
            std::this_thread::yield();
        }
    }

    /** Takes the oldest entry into out; false when empty. Reader thread only. */
    bool pop(T& out)
    {
        const std::uint32_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire))
            return false;
        out = slots_[read];
        read_.store((read + 1) % capacity_, std::memory_order_release);
        return true;
    }

    /** True when nothing is queued. */
    bool empty() const noexcept
    {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }

    /** Number of slots; capacity - 1 entries fit. */
    std::uint32_t capacity() const noexcept { return capacity_; }

private:
    const std::uint32_t capacity_;
    std::mutex writersMutex_;
    std::atomic<std::uint32_t> write_{0};
    std::unique_ptr<T[]> slots_;
    std::atomic<std::uint32_t> read_{0};
};

} // namespace Tamber
