#include "framework/timer/ThrottledAction.h"

namespace Tamber {

ThrottledAction::ThrottledAction(MainTimer* timer)
{
    setMainTimer(timer);
}

ThrottledAction::~ThrottledAction()
{
    handled_.store(requests_.load(std::memory_order_acquire), std::memory_order_release);
    watchCall_.release();
}

void ThrottledAction::setMainTimer(MainTimer* timer)
{
    if (timer == timer_.load(std::memory_order_relaxed) && watchCall_.isActive())
        return;
    watchCall_.release();
    timer_.store(timer, std::memory_order_release);
    if (timer != nullptr)
        watchCall_ = timer->scheduleCall(this, &ThrottledAction::watch, 0, "throttled action");
}

void ThrottledAction::trigger(unsigned delayMs) noexcept
{
    // Time and delay first, the count last: a watch that sees the new count sees
    // the time of this request (or of a later one), never an older one.
    const MainTimer* timer = timer_.load(std::memory_order_acquire);
    lastRequestMs_.store(timer != nullptr ? timer->clockMs() : 0, std::memory_order_relaxed);
    delayMs_.store(delayMs, std::memory_order_relaxed);
    requests_.fetch_add(1, std::memory_order_release);
}

bool ThrottledAction::watch(void*&)
{
    const std::uint32_t seen = requests_.load(std::memory_order_acquire);
    if (seen == handled_.load(std::memory_order_relaxed))
        return true;
    const std::int64_t waited =
        timer_.load(std::memory_order_relaxed)->clockMs() - lastRequestMs_.load(std::memory_order_relaxed);
    if (waited < static_cast<std::int64_t>(delayMs_.load(std::memory_order_relaxed)))
        return true;
    // A trigger that lands from here on counts as a new request and gets a run of its own.
    handled_.store(seen, std::memory_order_release);
    try
    {
        execute();
    }
    catch (...)
    {
        // The action is idle again; the next trigger runs it normally.
    }
    return true;
}

} // namespace Tamber
