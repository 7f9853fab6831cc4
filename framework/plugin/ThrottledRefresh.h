#pragma once

#include "framework/timer/MainTimer.h"

#include <atomic>

namespace Tamber {

// Coalesces display refreshes through the instance's main timer: however many
// changes arrive, the refresh runs at most once per interval and carries them all.
class ThrottledRefresh
{
public:
    ThrottledRefresh(MainTimer* timer, unsigned intervalMs) noexcept : mainTimer(timer), interval(intervalMs) {}
    virtual ~ThrottledRefresh() = default;

    ThrottledRefresh(const ThrottledRefresh&) = delete;
    ThrottledRefresh& operator=(const ThrottledRefresh&) = delete;

    /**
     * Schedules the refresh one interval from now; nothing when the interval is 0,
     * there is no timer, or a refresh is already scheduled.
     */
    void start();

    /** Binds the refresh to a timer (a scheduled refresh stays on the old one). */
    void setMainTimer(MainTimer* timer) noexcept { mainTimer = timer; }
    MainTimer* getMainTimer() const noexcept { return mainTimer; }

    /** True while a refresh is scheduled. */
    bool isRefreshScheduled() const noexcept { return scheduled.isActive(); }

protected:
    /** The refresh itself, on the UI thread; true keeps it running every interval. */
    virtual bool refresh() = 0;

    /** Ends a scheduled refresh without running it. */
    void cancelRefresh() noexcept { scheduled.release(); }

private:
    bool runRefresh();

    MainTimer::CallID scheduled;
    MainTimer* mainTimer;
    unsigned interval;
    bool lastResult = false;
    // Changes arrive from the UI and the audio thread: only one of them schedules.
    std::atomic<bool> starting{false};
};

} // namespace Tamber
