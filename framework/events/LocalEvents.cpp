#include "framework/events/LocalEvents.h"

#include "platform/UiThread.h"

namespace Tamber {

LocalEvents::LocalEvents(VstPlugin* plugin) : vstPlugin(plugin) {}

LocalEvents::~LocalEvents() = default;

void LocalEvents::postToUiThread(PostedFunction function, void* userData, void* argument)
{
    if (services_.uiQueue != nullptr)
    {
        services_.uiQueue->post(function, userData, argument);
        return;
    }
    // No queue yet (the VST face is still being made): only the UI thread can run it.
    if (Platform::UiThread::isCurrent() && function != nullptr)
        function(userData, argument);
}

void LocalEvents::runUiThreadCalls() noexcept
{
    if (services_.uiQueue != nullptr)
        services_.uiQueue->drain();
}

void LocalEvents::postToAudioThread(PostedFunction function, void* userData, void* argument)
{
    if (services_.audioQueue != nullptr)
        services_.audioQueue->post(function, userData, argument);
}

} // namespace Tamber
