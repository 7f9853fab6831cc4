#include "host/adapter/VSTPluginWindow.h"

#include "host/adapter/ZNTVSTPluginInstance.h"

namespace juce {

namespace {

Array<VSTPluginWindow*> activeWindows;

// One idle call at a time across every window: an engine's idle that pumps messages
// must not start another window's idle inside it.
bool idleInProgress = false;

} // namespace

VSTPluginWindow::VSTPluginWindow(ZNTVSTPluginInstance& instance)
    : AudioProcessorEditor(instance), pluginInstance(instance)
{
    PluginDescription description;
    pluginInstance.fillInPluginDescription(description);
    setName(description.name);

    // Keys typed into the engine's window reach it directly; the window gets the rest.
    // The engine's window may size the embedding one: JUCE then follows its resizes at
    // once, where otherwise it defers them to a call that outlives a window closed soon
    // after (a use after free once the editor was larger than its first size).
    embeddedComponent = std::make_unique<XEmbedComponent>(true, true);
    addAndMakeVisible(*embeddedComponent);
    activeWindows.add(this);

    ERect* rect = nullptr;
    pluginInstance.dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect != nullptr)
        applyEditorSize(rect->right - rect->left, rect->bottom - rect->top);
    else
        applyEditorSize(1, 1);

    setOpaque(true);
    setVisible(true);
}

VSTPluginWindow::~VSTPluginWindow()
{
    activeWindows.removeFirstMatchingValue(this);
    closeEffectEditor();
    // From here on no size request reaches this window; one still pending is dropped.
    pluginInstance.editorWindowBeingDeleted(this);
    pluginInstance.editorBeingDeleted(this);
    cancelPendingUpdate();
    embeddedComponent.reset();
    stopTimer();
}

const Array<VSTPluginWindow*>& VSTPluginWindow::getActiveWindows() noexcept
{
    return activeWindows;
}

void* VSTPluginWindow::getNativeView() const noexcept
{
    return embeddedComponent != nullptr ? reinterpret_cast<void*>(embeddedComponent->getHostWindowID()) : nullptr;
}

void VSTPluginWindow::openOrCloseForVisibility()
{
    if (isShowing())
        openEffectEditor(getNativeView());
    else
        closeEffectEditor();
}

void VSTPluginWindow::visibilityChanged()
{
    openOrCloseForVisibility();
}

void VSTPluginWindow::parentHierarchyChanged()
{
    openOrCloseForVisibility();
}

void VSTPluginWindow::openEffectEditor(void* view)
{
    if (editorOpen || view == nullptr)
        return;
    editorOpen = true;

    ERect* rect = nullptr;
    pluginInstance.dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    pluginInstance.dispatch(effEditOpen, 0, 0, view, 0.0f);
    pluginInstance.dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    pluginInstance.dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    effectWantsKeys = pluginInstance.dispatch(effKeysRequired, 0, 0, nullptr, 0.0f) == 0;

    int width = 250;
    int height = 150;
    if (rect != nullptr && rect->right - rect->left != 0 && rect->bottom - rect->top != 0)
    {
        width = jmax(32, rect->right - rect->left);
        height = jmax(32, rect->bottom - rect->top);
    }
    applyEditorSize(width, height);

    startTimer(18 + Random::getSystemRandom().nextInt(5));
    repaint();
}

void VSTPluginWindow::closeEffectEditor()
{
    if (!editorOpen)
        return;
    editorOpen = false;
    // The engine's window leaves the embedding window while it still exists: detached
    // after the engine destroyed it, X would answer BadWindow, which ends a host that
    // keeps Xlib's default error handler.
    if (embeddedComponent != nullptr)
        embeddedComponent->removeClient();
    pluginInstance.dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    stopTimer();
}

bool VSTPluginWindow::applyEditorSize(int width, int height)
{
    const float scale = Desktop::getInstance().getGlobalScaleFactor();
    const Rectangle<int> pixels =
        (Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)) / scale)
            .getSmallestIntegerContainer();
    const Rectangle<int> local = getLocalArea(nullptr, pixels);
    setSize(local.getWidth(), local.getHeight());
    if (embeddedComponent != nullptr)
        embeddedComponent->setSize(local.getWidth(), local.getHeight());
    return true;
}

void VSTPluginWindow::requestSizeFromAnyThread(int width, int height)
{
    pendingSize.store((static_cast<int64>(width) << 32) | static_cast<uint32>(height));
    triggerAsyncUpdate();
}

void VSTPluginWindow::handleAsyncUpdate()
{
    if (pluginInstance.getActiveEditor() != this)
        return;
    const int64 size = pendingSize.load();
    applyEditorSize(static_cast<int>(size >> 32), static_cast<int>(static_cast<uint32>(size)));
}

void VSTPluginWindow::paint(Graphics& graphics)
{
    graphics.fillAll(Colour(0xFF000000));
}

void VSTPluginWindow::childBoundsChanged(Component* child)
{
    if (child != embeddedComponent.get())
        return;
    if (child->getWidth() != getWidth() || child->getHeight() != getHeight())
        setSize(child->getWidth(), child->getHeight());
}

void VSTPluginWindow::broughtToFront()
{
    activeWindows.removeFirstMatchingValue(this);
    activeWindows.add(this);
    pluginInstance.dispatch(effEditTop, 0, 0, nullptr, 0.0f);
}

void VSTPluginWindow::timerCallback()
{
    if (!isShowing() || idleInProgress)
        return;
    idleInProgress = true;
    pluginInstance.dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    idleInProgress = false;
}

} // namespace juce
