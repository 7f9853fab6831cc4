#pragma once

#include "framework/queues/DrainQueue.h"

#include <cstdint>

namespace Tamber {

// One queued plain call: function(userData, argument).
struct SimpleAsyncRunnableQueueMessage
{
    void (*function)(void* userData, void* argument) = nullptr;
    void* userData = nullptr;
    void* argument = nullptr;
};

// Plain calls posted from any thread and run by one draining thread: the UI queue
// (drained by a main-timer call) and the audio queue (drained at the start of each
// audio block). Posting never allocates and never waits; a full ring drops its
// oldest call.
template <class Queue, class Checker>
class SimpleAsyncRunnableQueue
{
public:
    using Function = void (*)(void* userData, void* argument);

    /** A ring of capacity slots, allocated once. */
    explicit SimpleAsyncRunnableQueue(std::uint32_t capacity) : queue_(capacity) {}
    virtual ~SimpleAsyncRunnableQueue() = default;

    SimpleAsyncRunnableQueue(const SimpleAsyncRunnableQueue&) = delete;
    SimpleAsyncRunnableQueue& operator=(const SimpleAsyncRunnableQueue&) = delete;

    /**
     * Runs function(userData, argument) at once when the checker says the caller is
     * the draining thread, otherwise queues it. A null function does nothing when run.
     */
    void post(Function function, void* userData, void* argument) noexcept
    {
        if (Checker::isUiThread())
        {
            if (function != nullptr)
                function(userData, argument);
            return;
        }
        queue_.push(SimpleAsyncRunnableQueueMessage{function, userData, argument});
    }

    /**
     * Runs every queued call in order; an exception escaping one is swallowed and
     * the drain goes on. Nothing while the queue is disabled. Answers true so a
     * main-timer call keeps it scheduled.
     */
    bool drain() noexcept
    {
        if (queue_.isDisabled())
            return true;
        drainQueue<SimpleAsyncRunnableQueueMessage>(
            queue_,
            [](const SimpleAsyncRunnableQueueMessage& message) {
                if (message.function != nullptr)
                    message.function(message.userData, message.argument);
            },
            [](const SimpleAsyncRunnableQueueMessage&) {});
        return true;
    }

    /** True when no call is waiting. */
    bool empty() const noexcept { return queue_.empty(); }

    /** The ring (its disabled flag stops the drains). */
    Queue& queue() noexcept { return queue_; }

private:
    Queue queue_;
};

} // namespace Tamber
