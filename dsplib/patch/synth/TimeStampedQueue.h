#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "dsplib/patch/synth/QueueInterface.h"

namespace Fenn::Q7M {

/**
    A ring of Size stamped events of type E from one producer (the thread that calls the
    synth's midiEvent) to one consumer (the thread that renders), holding at most
    Size - 1. The producer writes the entry before it publishes the write index; the
    consumer advances the read index before it runs the handler, and the slot just
    behind the read index is never written while the ring tests full as
    (write + 1) % Size == read, so the handler may read its entry in place.

    Every write of the read index is the consumer's, every write of the write index the
    producer's: clear drops the waiting events by moving the read index up to the write
    index, never by resetting the producer's index.
*/
template <class E, std::uint32_t Size>
class TimeStampedQueue : public QueueInterface
{
    static_assert(Size >= 2, "a ring keeps one slot free");

public:
    using Handler = std::function<void(const E&)>;

    struct Entry
    {
        std::int32_t stamp = -1;
        E event{};
    };

    explicit TimeStampedQueue(Handler handler_ = {}) : handler(std::move(handler_)) {}

    void setHandler(Handler handler_) { handler = std::move(handler_); }
    void setEnabled(bool on) noexcept { enabled = on; }
    bool isEnabled() const noexcept { return enabled; }

    /**
        Producer: stages the event and publishes it, unless the queue is disabled (the
        event is dropped before staging) or full (dropped after staging). Answers whether
        it was queued.
    */
    bool push(std::int32_t stamp, const E& event) noexcept
    {
        if (!enabled)
            return false;
        staging.stamp = stamp;
        staging.event = event;
        const std::uint32_t w = write.load(std::memory_order_relaxed);
        const std::uint32_t next = (w + 1) % Size;
        if (next == read.load(std::memory_order_acquire))
            return false;
        entries[w] = staging;
        write.store(next, std::memory_order_release);
        return true;
    }

    /** Producer: the last event pushed or attempted (stamp -1 before any). */
    const Entry& staged() const noexcept { return staging; }
    /** Producer: forgets the staged event, so that no later event matches it. */
    void resetStaging() noexcept { staging = Entry(); }

    bool hasEvents() const noexcept override
    {
        return write.load(std::memory_order_acquire) != read.load(std::memory_order_relaxed);
    }

    std::int32_t nextStamp() const noexcept override
    {
        if (!enabled || !hasEvents())
            return nothingDue;
        return entries[read.load(std::memory_order_relaxed)].stamp;
    }

    void dispatchNext() override
    {
        if (!enabled)
            return;
        const std::uint32_t r = read.load(std::memory_order_relaxed);
        read.store((r + 1) % Size, std::memory_order_release);
        handler(entries[r].event);
    }

    void shiftStamps(std::int32_t frames) noexcept override
    {
        if (!enabled)
            return;
        const std::uint32_t w = write.load(std::memory_order_acquire);
        for (std::uint32_t i = read.load(std::memory_order_relaxed); i != w; i = (i + 1) % Size)
            entries[i].stamp -= frames;
    }

    void clear() noexcept override { read.store(write.load(std::memory_order_acquire), std::memory_order_release); }

    /** Events waiting (consumer). */
    std::uint32_t size() const noexcept
    {
        return (write.load(std::memory_order_acquire) + Size - read.load(std::memory_order_relaxed)) % Size;
    }

private:
    std::atomic<std::uint32_t> write{0};
    Entry entries[Size];
    std::atomic<std::uint32_t> read{0};
    Handler handler;
    bool enabled = true;
    Entry staging;
};

} // namespace Fenn::Q7M
