#include "platform/gui/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace Platform::Gui {

bool runOnMessageThread(std::function<void()> work, int timeoutMs)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr)
        return false;
    if (messages->isThisTheMessageThread())
    {
        work();
        return true;
    }

    // Shared with the posted call, which may outlive this wait.
    struct Pending
    {
        std::function<void()> work;
        juce::WaitableEvent done;
    };
    auto pending = std::make_shared<Pending>();
    pending->work = std::move(work);
    if (!juce::MessageManager::callAsync([pending] {
            pending->work();
            pending->done.signal();
        }))
        return false;

    // Waits in slices, so a message loop that stops (a host shutting down) frees the caller.
    constexpr int sliceMs = 100;
    for (int waited = 0; timeoutMs < 0 || waited < timeoutMs; waited += sliceMs)
    {
        if (pending->done.wait(sliceMs))
            return true;
        auto* current = juce::MessageManager::getInstanceWithoutCreating();
        if (current == nullptr || current->hasStopMessageBeenSent())
            return false;
    }
    return pending->done.wait(0);
}

} // namespace Platform::Gui
