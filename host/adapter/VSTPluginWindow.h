#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <memory>

namespace juce {

class ZNTVSTPluginInstance;

// The hosting instance's editor window: the engine draws its own editor inside it.
// The window holds an embedded X11 window (an XEmbedComponent's host window) whose id
// it hands to the engine with effEditOpen; it follows the engine's editor size, drives
// the engine's idle with a timer while the editor is open, and closes the editor when
// it is hidden or leaves the screen (showing it again reopens it).
//
// Threads: the message thread. The one exception is a size request from another
// thread (requestSizeFromAnyThread): it is carried over to the message thread, and a
// request still pending when the window goes dies with it.
class VSTPluginWindow final : public AudioProcessorEditor, private Timer, private AsyncUpdater
{
public:
    /** The window of instance: the engine is asked for its rectangle, nothing opens yet. */
    explicit VSTPluginWindow(ZNTVSTPluginInstance& instance);
    /** Closes the engine's editor and tells the instance. */
    ~VSTPluginWindow() override;

    /** Opens the engine's editor in the native window view (the X11 window id); nothing when open or null. */
    void openEffectEditor(void* view);
    /** Closes the engine's editor when it is open. */
    void closeEffectEditor();
    /** Sizes the window and the embedded window to the editor's pixels (divided by the desktop scale). */
    bool applyEditorSize(int width, int height);
    /** An engine's size request from a thread other than the message thread. */
    void requestSizeFromAnyThread(int width, int height);

    bool isEditorOpen() const noexcept { return editorOpen; }
    /** The X11 window id the engine's editor is opened in. */
    void* getNativeView() const noexcept;
    float getScaleFactor() const noexcept { return scaleFactor; }

    /** The windows alive, the one brought to the front last at the end (message thread). */
    static const Array<VSTPluginWindow*>& getActiveWindows() noexcept;

    void mouseDown(const MouseEvent&) override {}
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint(Graphics& graphics) override;
    bool keyPressed(const KeyPress&) override { return effectWantsKeys; }
    bool keyStateChanged(bool) override { return effectWantsKeys; }
    void resized() override {}
    void childBoundsChanged(Component* child) override;
    void broughtToFront() override;
    void setScaleFactor(float newScale) override { scaleFactor = newScale; }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void openOrCloseForVisibility();

    std::unique_ptr<XEmbedComponent> embeddedComponent;
    ZNTVSTPluginInstance& pluginInstance;
    float scaleFactor = 1.0f;
    bool editorOpen = false;
    bool effectWantsKeys = false;
    // The latest size asked for from another thread: width in the high half, height in the low.
    std::atomic<int64> pendingSize{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VSTPluginWindow)
};

} // namespace juce
