#pragma once

#include "framework/events/Event.h"
#include "framework/queues/Runnable.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace Tamber {

// Fires an event on the thread that runs it, with arguments captured by value
// when it was made: how an event raised on the audio thread (the host tempo, for
// instance) reaches its UI-thread listeners.
template <class... Args>
class PicoeventRunnableAdaptor : public Runnable
{
public:
    /** Captures event and copies of the arguments. */
    PicoeventRunnableAdaptor(picoevents::Event<Args...>& event, std::decay_t<Args>... values)
        : call_([&event, values...]() mutable { event.fire(values...); })
    {
    }

    /** Fires the event; an empty call raises std::bad_function_call. */
    void run() override { call_(); }

private:
    std::function<void()> call_;
};

} // namespace Tamber
