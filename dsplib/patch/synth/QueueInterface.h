#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    What the sample-stamped synth asks of each of its event queues, whatever the event
    type: whether events wait, the stamp of the next one, dispatching it to its handler,
    counting stamps from the next block and emptying the queue.

    Threads: the consumer side of a single-producer queue (the thread that renders).
*/
class QueueInterface
{
public:
    /** The stamp nextStamp answers when nothing is due (2^24). */
    static constexpr std::int32_t nothingDue = 16777216;

    virtual ~QueueInterface() = default;

    virtual bool hasEvents() const noexcept = 0;
    /** The stamp of the oldest event; nothingDue when the queue is empty or disabled. */
    virtual std::int32_t nextStamp() const noexcept = 0;
    /** Takes the oldest event and runs the handler on it; only after nextStamp reported one. */
    virtual void dispatchNext() = 0;
    /** Subtracts frames from the stamp of every waiting event. */
    virtual void shiftStamps(std::int32_t frames) noexcept = 0;
    /** Drops every waiting event. */
    virtual void clear() noexcept = 0;
};

} // namespace Fenn::Q7M
