#pragma once

#include "framework/queues/RunnableQueues.h"
#include "framework/timer/MainTimer.h"

namespace Tamber {

// Events that must fire on the UI thread, posted from any thread (the host tempo
// from the audio thread, for instance) and drained at every main-timer tick.
class GlobalEventsQueue
{
public:
    /** A queue of 10240 runnables, drained on every tick of mainTimer from now on. */
    explicit GlobalEventsQueue(MainTimer* mainTimer);
    virtual ~GlobalEventsQueue();

    GlobalEventsQueue(const GlobalEventsQueue&) = delete;
    GlobalEventsQueue& operator=(const GlobalEventsQueue&) = delete;

    /** Schedules the drain at every tick, replacing an earlier schedule. */
    void start();

    /** Ends the scheduled drain (the owner calls it before its timer goes). */
    void stop();

    /** Fires event with value on the UI thread (see GlobalRunnableQueue::postEvent). */
    template <class Arg>
    void postEvent(picoevents::Event<Arg>& event, std::decay_t<Arg> value, bool force = false)
    {
        queue_.postEvent(event, std::move(value), force);
    }

    /** Queues a runnable, owned by the queue from then on. */
    void post(Runnable* runnable) { queue_.post(runnable); }

    /** Runs every queued runnable now (the tick, and the engine's close). */
    bool drain() { return queue_.drain(); }

    /** The runnable queue. */
    GlobalRunnableQueue& runnableQueue() noexcept { return queue_; }

private:
    bool onTimer(void*& userData);

    MainTimer* mainTimer_;
    MainTimer::CallID drainCall_;
    GlobalRunnableQueue queue_;
};

} // namespace Tamber
