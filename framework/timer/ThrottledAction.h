#pragma once

#include "framework/timer/MainTimer.h"

#include <atomic>
#include <cstdint>

namespace Tamber {

// Heavy work (a reverb's room, a wavetable's selection) deferred to the instance's
// main timer and run once per burst of requests: the run comes at the first tick at
// least the requested delay after the last request. Owners derive from it and put
// the work into execute.
//
// Threads: trigger may come from any thread, the audio thread included (host
// automation): it only writes atomics, never locks or allocates. The action keeps
// one watch call on the timer, scheduled on the UI thread when the timer is given,
// which checks the requests at every tick and runs execute there, on the UI thread.
class ThrottledAction
{
public:
    /** An idle action on timer (may be null: then nothing runs until setMainTimer gives one). UI thread. */
    explicit ThrottledAction(MainTimer* timer);
    /** A run still waiting never executes. UI thread. */
    virtual ~ThrottledAction();

    ThrottledAction(const ThrottledAction&) = delete;
    ThrottledAction& operator=(const ThrottledAction&) = delete;

    /** Moves the watch to another timer (null stops it; a waiting run then waits for the next one). UI thread. */
    void setMainTimer(MainTimer* timer);
    MainTimer* getMainTimer() const noexcept { return timer_.load(std::memory_order_acquire); }

    /** Asks for a run delayMs after this request, replacing a run still waiting. Any thread; lock-free. */
    void trigger(unsigned delayMs) noexcept;

    /** True from a trigger until the run it asked for has started. Any thread. */
    bool isPending() const noexcept
    {
        return requests_.load(std::memory_order_acquire) != handled_.load(std::memory_order_acquire);
    }

    /**
     * The deferred work, on the UI thread. An exception it throws is swallowed: the
     * action goes back to idle. An owner may also call it directly; a waiting run
     * still follows.
     */
    virtual void execute() = 0;

private:
    bool watch(void*&);

    std::atomic<MainTimer*> timer_{nullptr};
    MainTimer::CallID watchCall_;
    std::atomic<std::uint32_t> requests_{0};
    std::atomic<std::uint32_t> handled_{0};
    std::atomic<std::int64_t> lastRequestMs_{0};
    std::atomic<unsigned> delayMs_{0};
};

} // namespace Tamber
