#include "framework/plugin/ThrottledRefresh.h"

namespace Tamber {

void ThrottledRefresh::start()
{
    if (interval == 0 || mainTimer == nullptr || scheduled.isActive())
        return;
    if (starting.exchange(true, std::memory_order_acquire))
        return; // the other thread's refresh will carry this change too
    if (!scheduled.isActive())
        scheduled = mainTimer->scheduleCall([this](void*&) { return runRefresh(); }, interval);
    starting.store(false, std::memory_order_release);
}

bool ThrottledRefresh::runRefresh()
{
    try
    {
        lastResult = refresh();
    }
    catch (...)
    {
        // The timer keeps or drops the call as the last successful refresh said.
    }
    return lastResult;
}

} // namespace Tamber
