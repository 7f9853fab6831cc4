#include "framework/timer/MainTimer.h"

#include <iterator>
#include <utility>

namespace Tamber {
namespace {

// Set while a pass of any main timer runs further up this thread's stack: a
// callback that makes another timer tick (a modal loop, a nested host call) must
// not start a second pass inside the first.
thread_local bool passRunning = false;

} // namespace

// ---- CallID ------------------------------------------------------------------

void MainTimer::CallID::attachLocked(Entry* entry, MainTimer* timer) noexcept
{
    entry_.store(entry, std::memory_order_release);
    timer_ = timer;
    if (entry != nullptr)
        entry->handle = this;
}

void MainTimer::CallID::takeOver(CallID& other) noexcept
{
    MainTimer* timer = std::exchange(other.timer_, nullptr);
    if (other.entry_.load(std::memory_order_acquire) == nullptr || timer == nullptr)
    {
        other.entry_.store(nullptr, std::memory_order_release);
        return;
    }
    std::lock_guard lock(timer->lock_);
    attachLocked(other.entry_.exchange(nullptr, std::memory_order_acq_rel), timer);
}

MainTimer::CallID::CallID(CallID&& other) noexcept
{
    takeOver(other);
}

MainTimer::CallID& MainTimer::CallID::operator=(CallID&& other) noexcept
{
    if (this != &other)
    {
        release();
        takeOver(other);
    }
    return *this;
}

MainTimer::CallID::~CallID()
{
    release();
}

void MainTimer::CallID::cancel()
{
    release();
}

void MainTimer::CallID::release() noexcept
{
    MainTimer* timer = std::exchange(timer_, nullptr);
    if (entry_.load(std::memory_order_acquire) == nullptr || timer == nullptr)
        return;
    std::lock_guard lock(timer->lock_);
    // The pass may have emptied the handle since the check above.
    if (Entry* entry = entry_.exchange(nullptr, std::memory_order_acq_rel))
    {
        entry->cancelled.store(true, std::memory_order_release);
        entry->handle = nullptr;
    }
}

void MainTimer::CallID::setInterval(unsigned intervalMs) noexcept
{
    if (entry_.load(std::memory_order_acquire) == nullptr || timer_ == nullptr)
        return;
    std::lock_guard lock(timer_->lock_);
    if (Entry* entry = entry_.load(std::memory_order_acquire))
        entry->intervalMs.store(intervalMs, std::memory_order_relaxed);
}

// ---- MainTimer ---------------------------------------------------------------

MainTimer::MainTimer(unsigned intervalMs, std::unique_ptr<Platform::TimerDriver> driver)
    : intervalMs_(intervalMs == 0 ? defaultIntervalMs : intervalMs),
      driver_(driver ? std::move(driver) : Platform::createTimerDriver())
{
    countsTicks_ = dynamic_cast<Platform::ManualTimerDriver*>(driver_.get()) != nullptr;
    driver_->start(static_cast<int>(intervalMs_), [this] {
        if (countsTicks_)
            tickTimeNs_.fetch_add(static_cast<std::int64_t>(intervalMs_) * 1000000, std::memory_order_relaxed);
        runDueCalls();
    });
}

MainTimer::~MainTimer()
{
    driver_->stop();
    std::lock_guard lock(lock_);
    // A handle that outlives its timer must not reach into a freed entry.
    for (auto& entry : calls_)
        if (entry.handle != nullptr)
            entry.handle->entry_.store(nullptr, std::memory_order_release);
    calls_.clear();
}

MainTimer::TimePoint MainTimer::now() const
{
    if (countsTicks_)
        return TimePoint(std::chrono::nanoseconds(tickTimeNs_.load(std::memory_order_relaxed)));
    return std::chrono::steady_clock::now();
}

std::int64_t MainTimer::clockMs() const noexcept
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

MainTimer::CallID MainTimer::scheduleCall(Callback callback, unsigned intervalMs, const std::string& name,
                                          void* userData)
{
    CallID handle;
    std::lock_guard lock(lock_);
    Entry& entry = calls_.emplace_back();
    entry.callback = std::move(callback);
    entry.userData = userData;
    entry.intervalMs.store(intervalMs, std::memory_order_relaxed);
    entry.lastRun = now();
    entry.name = name;
    handle.attachLocked(&entry, this);
    return handle;
}

void MainTimer::cancelCall(CallID& handle, bool invokeFirst)
{
    if (handle.entry_.load(std::memory_order_acquire) == nullptr)
        return;

    Callback callback;
    void* userData = nullptr;
    {
        std::lock_guard lock(lock_);
        Entry* entry = handle.entry_.exchange(nullptr, std::memory_order_acq_rel);
        handle.timer_ = nullptr;
        if (entry == nullptr)
            return;
        if (invokeFirst && !entry->cancelled.load(std::memory_order_acquire))
        {
            callback = entry->callback;
            userData = entry->userData;
        }
        entry->cancelled.store(true, std::memory_order_release);
        entry->handle = nullptr;
    }
    // Run outside the lock: the callback may schedule or cancel calls of this timer.
    // The entry is already cancelled, so no pass runs it again.
    if (callback)
        callback(userData);
}

void MainTimer::runDueCalls()
{
    if (passRunning)
        return;
    passRunning = true;

    std::list<Entry>::iterator it;
    std::size_t count = 0;
    {
        std::lock_guard lock(lock_);
        running_ = true;
        it = calls_.begin();
        count = calls_.size();
    }
    const TimePoint passTime = now();

    try
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            Entry& entry = *it;
            if (!entry.cancelled.load(std::memory_order_acquire))
            {
                const auto elapsedMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(passTime - entry.lastRun).count();
                if (elapsedMs >= static_cast<std::int64_t>(entry.intervalMs.load(std::memory_order_relaxed)))
                {
                    if (entry.callback(entry.userData))
                        entry.lastRun = passTime;
                    else
                    {
                        std::lock_guard lock(lock_);
                        entry.cancelled.store(true, std::memory_order_release);
                        if (entry.handle != nullptr)
                            entry.handle->entry_.store(nullptr, std::memory_order_release);
                        entry.handle = nullptr;
                    }
                }
            }
            // Other threads may append while we walk: step under the lock.
            std::lock_guard lock(lock_);
            it = std::next(it);
        }
    }
    catch (...)
    {
        // The calls after the throwing one wait for the next pass.
    }

    {
        std::lock_guard lock(lock_);
        running_ = false;
        purgeLocked();
    }
    passRunning = false;
}

void MainTimer::purgeCancelledCalls()
{
    std::lock_guard lock(lock_);
    // The running pass walks the list without the lock; it purges when it ends.
    if (!running_)
        purgeLocked();
}

void MainTimer::purgeLocked()
{
    calls_.remove_if([](const Entry& entry) { return entry.cancelled.load(std::memory_order_acquire); });
}

std::size_t MainTimer::callCount() const
{
    std::lock_guard lock(lock_);
    return calls_.size();
}

} // namespace Tamber
