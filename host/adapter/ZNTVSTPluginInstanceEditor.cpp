#include "host/adapter/VSTPluginWindow.h"
#include "host/adapter/ZNTVSTPluginInstance.h"
#include "platform/gui/XDisplay.h"

namespace juce {

bool ZNTVSTPluginInstance::hasEditor() const
{
    // Without an X display (a headless host) the instance offers no editor rather than
    // failing inside JUCE's X11 layer.
    return vstEffect != nullptr && (vstEffect->flags & effFlagsHasEditor) != 0 && Platform::Gui::hasXDisplay();
}

AudioProcessorEditor* ZNTVSTPluginInstance::createEditor()
{
    releaseDisplayUpdates();
    if (!hasEditor())
        return nullptr;
    auto* window = new VSTPluginWindow(*this);
    const ScopedLock sl(editorWindowLock);
    editorWindow = window;
    return window;
}

void ZNTVSTPluginInstance::editorWindowBeingDeleted(VSTPluginWindow* window) noexcept
{
    const ScopedLock sl(editorWindowLock);
    if (editorWindow == window)
        editorWindow = nullptr;
}

void ZNTVSTPluginInstance::requestEditorSize(int width, int height)
{
    if (MessageManager::existsAndIsCurrentThread())
    {
        VSTPluginWindow* window = nullptr;
        {
            const ScopedLock sl(editorWindowLock);
            window = editorWindow;
        }
        // Windows are made and deleted on this thread: the one read above is alive.
        if (window != nullptr && getActiveEditor() == window)
            window->applyEditorSize(width, height);
        return;
    }
    // Another thread hands the size over; it never touches the window's components.
    const ScopedLock sl(editorWindowLock);
    if (editorWindow != nullptr)
        editorWindow->requestSizeFromAnyThread(width, height);
}

} // namespace juce
