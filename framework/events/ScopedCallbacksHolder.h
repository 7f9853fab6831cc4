#pragma once

#include "framework/events/Event.h"

#include <memory>
#include <vector>

namespace picoevents {

// Base of every receiver whose subscriptions must end with it (the VST face, the
// project, the instrument, every module): it keeps the memberships and drops
// them, newest first, when it is destroyed.
class ScopedCallbacksHolder
{
public:
    ScopedCallbacksHolder() = default;
    ScopedCallbacksHolder(const ScopedCallbacksHolder&) = delete;
    ScopedCallbacksHolder& operator=(const ScopedCallbacksHolder&) = delete;

    virtual ~ScopedCallbacksHolder() { unsubscribeAll(); }

    /** Subscribes callback to event and keeps the membership. */
    template <class... Args>
    void subscribe(Event<Args...>& event, typename Event<Args...>::Callback callback, bool atFront = false)
    {
        using ID = typename Event<Args...>::ScopedCallbackID;
        callbackIds_.push_back(std::make_unique<ID>(event.subscribe(std::move(callback), atFront)));
    }

    /** Ends every kept membership, newest first. */
    void unsubscribeAll() noexcept
    {
        while (!callbackIds_.empty())
            callbackIds_.pop_back();
    }

    /** Number of kept memberships. */
    std::size_t subscriptionCount() const noexcept { return callbackIds_.size(); }

private:
    std::vector<std::unique_ptr<ScopedCallbackIDBase>> callbackIds_;
};

} // namespace picoevents
