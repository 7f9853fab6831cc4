#pragma once

#include "framework/timer/ThrottledAction.h"

#include <functional>

namespace Tamber {

// Work that any thread may ask for and only the UI thread does: asked on the UI
// thread it runs at once; asked elsewhere (the audio thread applying a parameter
// change) it runs at the next tick of the instance's main timer, once for all the
// requests made since the last run. The owner holds it as a member, so destroying
// the owner cancels a run still waiting: the work never reaches an owner that is
// gone.
//
// Threads: request from any thread (lock-free and allocation-free off the UI
// thread); construction, setMainTimer and destruction on the UI thread.
class DeferredUiCall : public ThrottledAction
{
public:
    /** Work run on timer's ticks (timer may be null until setMainTimer gives one). */
    DeferredUiCall(MainTimer* timer, std::function<void()> work);

    /** Runs the work now on the UI thread; from any other thread asks for a run at the next tick. */
    void request() noexcept;

    /** The work itself (the timer's run, or a direct call on the UI thread). */
    void execute() override;

private:
    std::function<void()> work_;
};

} // namespace Tamber
