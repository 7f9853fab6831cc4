#pragma once

#include "platform/TimerDriver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace Tamber {

// Periodic work of one engine instance on the UI thread: the idle call, queue
// drains, throttled display refreshes, editor actions and script timers all share
// one 100 ms tick. Each scheduled call has its own interval and answers whether it
// wants to keep running.
//
// Time: a timer driven by a Platform::ManualTimerDriver counts time in ticks (each
// tick advances it by the driver's interval), so tests and the offline renderer
// see the same schedule as a host; any other driver uses the steady clock.
class MainTimer
{
    struct Entry;

public:
    /** A scheduled call's work: gets its user data, answers false to stop. */
    using Callback = std::function<bool(void*&)>;

    // The handle of one scheduled call. Moving it transfers the call; destroying it
    // ends the call. A handle belongs to one thread, but the timer's pass may empty
    // it (a call that answered false) from the UI thread at any time, so every
    // change of the link between handle and call happens under the timer's lock.
    class CallID
    {
    public:
        CallID() noexcept = default;
        CallID(CallID&& other) noexcept;
        CallID& operator=(CallID&& other) noexcept;
        CallID(const CallID&) = delete;
        CallID& operator=(const CallID&) = delete;
        ~CallID();

        /** Ends the call under its timer's lock and empties the handle. */
        void cancel();

        /** Ends the call and empties the handle (what the destructor does). */
        void release() noexcept;

        /** Changes the call's interval in milliseconds. */
        void setInterval(unsigned intervalMs) noexcept;

        /** True while the handle holds a call. */
        bool isActive() const noexcept { return entry_.load(std::memory_order_acquire) != nullptr; }
        explicit operator bool() const noexcept { return isActive(); }

    private:
        friend class MainTimer;
        void attachLocked(Entry* entry, MainTimer* timer) noexcept;
        void takeOver(CallID& other) noexcept;

        // Emptied by the timer under its lock; timer_ is only read by the handle's
        // owner and only followed while entry_ is set (the timer is then alive).
        std::atomic<Entry*> entry_{nullptr};
        MainTimer* timer_ = nullptr;
    };

    /** Older name of the handle, used by some callers. */
    using ScheduledCall = CallID;

    /** The tick interval when none is given. */
    static constexpr unsigned defaultIntervalMs = 100;

    /**
     * Starts ticking every intervalMs (0 means 100 ms) through driver; a null
     * driver takes Platform::createTimerDriver().
     */
    explicit MainTimer(unsigned intervalMs = 0, std::unique_ptr<Platform::TimerDriver> driver = nullptr);
    virtual ~MainTimer();

    MainTimer(const MainTimer&) = delete;
    MainTimer& operator=(const MainTimer&) = delete;

    /** Schedules callback every intervalMs; its first run comes one interval from now. */
    CallID scheduleCall(Callback callback, unsigned intervalMs, const std::string& name = {}, void* userData = nullptr);

    /** The same for a member function of object. */
    template <class T>
    CallID scheduleCall(T* object, bool (T::*method)(void*&), unsigned intervalMs, const std::string& name = {},
                        void* userData = nullptr)
    {
        return scheduleCall([object, method](void*& data) { return (object->*method)(data); }, intervalMs, name,
                            userData);
    }

    /**
     * Ends the call of handle and empties it; with invokeFirst the callback runs
     * once more, after the lock is released, so it may schedule or cancel calls.
     */
    void cancelCall(CallID& handle, bool invokeFirst);

    /** One pass over the due calls; the driver calls it at every tick. */
    void runDueCalls();

    /** Frees every ended call (deferred to the end of the pass when one is running). */
    void purgeCancelledCalls();

    /** Number of calls in the list, ended ones included until they are purged. */
    std::size_t callCount() const;

    /**
     * The timer's clock in milliseconds (ticks times the interval for a manual driver,
     * else the steady clock): what its calls' intervals are measured against. Any
     * thread, no lock.
     */
    std::int64_t clockMs() const noexcept;

    /** The tick interval in milliseconds. */
    unsigned intervalMs() const noexcept { return intervalMs_; }

    /** The driver that ticks this timer. */
    Platform::TimerDriver& driver() noexcept { return *driver_; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Entry
    {
        Callback callback;
        void* userData = nullptr;
        std::atomic<unsigned> intervalMs{0};
        TimePoint lastRun;
        std::atomic<bool> cancelled{false};
        CallID* handle = nullptr;
        std::string name;
    };

    TimePoint now() const;
    void purgeLocked();

    unsigned intervalMs_;
    std::unique_ptr<Platform::TimerDriver> driver_;
    bool countsTicks_ = false;
    std::atomic<std::int64_t> tickTimeNs_{0};

    std::list<Entry> calls_;
    mutable std::mutex lock_;
    bool running_ = false;
};

} // namespace Tamber
