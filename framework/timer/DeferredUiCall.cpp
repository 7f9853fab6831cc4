#include "framework/timer/DeferredUiCall.h"

#include "platform/UiThread.h"

#include <utility>

namespace Tamber {

DeferredUiCall::DeferredUiCall(MainTimer* timer, std::function<void()> work)
    : ThrottledAction(timer), work_(std::move(work))
{
}

void DeferredUiCall::request() noexcept
{
    if (!Platform::UiThread::isCurrent())
    {
        trigger(0);
        return;
    }
    try
    {
        execute();
    }
    catch (...)
    {
        // As a run from the timer: the work failed, the caller goes on.
    }
}

void DeferredUiCall::execute()
{
    if (work_)
        work_();
}

} // namespace Tamber
