#pragma once

#include "framework/events/Event.h"
#include "framework/queues/DrainQueue.h"
#include "framework/queues/PicoeventRunnableAdaptor.h"
#include "framework/queues/Runnable.h"

#include <cstdint>
#include <type_traits>

namespace Tamber {

// Runnables posted from any thread and run on the UI thread by a drain. Queue is
// a ring of Runnable pointers, DeletePolicy frees a runnable once it has run and
// Checker tells whether a caller is already on the UI thread.
template <class Queue, class DeletePolicy, class Checker>
class AsyncRunnableQueue
{
public:
    /** A ring of capacity slots, allocated once. */
    explicit AsyncRunnableQueue(std::uint32_t capacity) : queue_(capacity) {}

    /** Runnables still queued are freed without running. */
    virtual ~AsyncRunnableQueue()
    {
        Runnable* runnable = nullptr;
        while (queue_.pop(runnable))
            DeletePolicy::release(runnable);
    }

    AsyncRunnableQueue(const AsyncRunnableQueue&) = delete;
    AsyncRunnableQueue& operator=(const AsyncRunnableQueue&) = delete;

    /** Queues a runnable, which the queue owns from then on; waits while the ring is full. */
    void post(Runnable* runnable) { queue_.push(runnable); }

    /**
     * Fires event with value on the UI thread: at once when the caller is there and
     * force is false, otherwise through the queue. Nothing when the event has no
     * subscriber.
     */
    template <class Arg>
    void postEvent(picoevents::Event<Arg>& event, std::decay_t<Arg> value, bool force = false)
    {
        if (!event.hasSubscribers())
            return;
        if (!force && Checker::isUiThread())
        {
            event.fire(value);
            return;
        }
        post(new PicoeventRunnableAdaptor<Arg>(event, std::move(value)));
    }

    /**
     * Runs every queued runnable in order on the calling (UI) thread. A runnable
     * that throws is freed like the others and the drain goes on. Answers true so
     * a main-timer call keeps it scheduled.
     */
    bool drain()
    {
        drainQueue<Runnable*>(
            queue_, [](Runnable* runnable) { runnable->run(); },
            [](Runnable* runnable) { DeletePolicy::release(runnable); });
        return true;
    }

    /** True when nothing is queued. */
    bool empty() const noexcept { return queue_.empty(); }

    /** The ring. */
    Queue& queue() noexcept { return queue_; }

private:
    Queue queue_;
};

} // namespace Tamber
