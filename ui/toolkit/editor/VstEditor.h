#pragma once

#include "engine/face/vst/VstEditorHooks.h"
#include "framework/events/Event.h"
#include "platform/PicoJson.h"
#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "ui/toolkit/layout/ConstraintLayoutStrategy.h"
#include "ui/toolkit/layout/StrategyContainer.h"
#include "ui/toolkit/named/NamedObject.h"

#include <vector>

namespace Tamber {

class ModalObscurer;
class VstPlugin;

// The engine's VST2 editor: the object the host opens inside its window. It owns the
// top view, a VstEditorFrame, while open; keeps the editor's size (the description's
// "editorWidth" and "editorHeight" times the UI scale, never below "editorMinWidth"
// and "editorMinHeight"); sends control changes to the plug-in as automated
// parameter changes; resizes the frame and asks the host to resize its window at the
// idle after a size change; saves and restores its size in a JSON object; and shows
// the wait cursor while the instrument writes or reads its state.
//
// The skin folder is the data folder's "skin" folder when there is one.
//
// Threads: the host's UI thread; the busy event may fire on any thread and only posts
// its cursor change to the UI thread.
class VstEditor : public VSTGUI::AEffGUIEditor, public VSTGUI::CControlListener, public VstEditorHooks
{
public:
    // The editor's top view: a frame whose children are placed by constraints, with a
    // stack of modal views shown over a dimming obscurer, and whose background is the
    // skin's "Frame.background". Its size follows the editor: a new size is clamped to
    // the editor's minimum and applied at the editor's next idle.
    class VstEditorFrame : public StrategyContainer<ConstraintLayoutStrategy, VSTGUI::CFrame>,
                           public NamedObject<&VstEditorFrameClassName>
    {
    public:
        /** A frame of rect for plugin, with no editor yet. */
        VstEditorFrame(const VSTGUI::CRect& rect, VstPlugin* plugin);
        ~VstEditorFrame() override;

        /**
         * Shows view (not placed in any container; the frame takes over the caller's
         * reference, as addView does) centred over the obscurer, above the modal views
         * shown before; none takes the top one down (released) and shows the one below
         * again. False for a view already placed, or one that could not be added.
         */
        bool setModalView(VSTGUI::CView* view) override;
        /** Clamps the size to the editor's minimum and has the editor apply it at its next idle. */
        void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
        /** A left click with the Mac's control key is a right click; a press during a tracked press is swallowed. */
        VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

        /** Takes the size now (the editor's idle does it): the host is asked, the window and dependents follow. */
        void applySize(VSTGUI::CCoord width, VSTGUI::CCoord height);

        ModalObscurer* getObscurer() const noexcept { return obscurer_.get(); }
        /** The modal views, bottom first. */
        std::vector<VSTGUI::CView*> getModalStack() const;
        VstPlugin* getPlugin() const noexcept { return plugin_; }

    private:
        void showModalView();

        std::vector<VSTGUI::SharedPointer<VSTGUI::CView>> modalStack_;
        VSTGUI::SharedPointer<ModalObscurer> obscurer_;
        VstPlugin* plugin_;
    };

    /** The editor of plugin, closed, at the described size. */
    explicit VstEditor(VstPlugin* plugin);
    ~VstEditor() override;

    VstEditor(const VstEditor&) = delete;
    VstEditor& operator=(const VstEditor&) = delete;

    /** Opens a new frame inside the host's window; false (closed) when none could be made or shown. */
    bool open(void* parentWindow) override;
    /** Takes every modal view down, releases the frame and returns to the described size. */
    void close() override;
    /** The frame's work, then a size change waiting since the last idle. */
    void idle() override;
    /** A control's change is the plug-in's automated parameter change of the control's tag. */
    void valueChanged(VSTGUI::CControl* control) override;
    /** Asks a host that can to resize its window; the frame takes the size whatever it answers. */
    bool beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect& oldSize) override;
    /** A new VstEditorFrame for plugin. */
    virtual VSTGUI::CFrame* createFrame(const VSTGUI::CRect& rect, VstPlugin* plugin);

    /** The hub's save listeners add their members to state, then the editor its "editorWidth" and "editorHeight". */
    virtual void saveState(picojson::value& state);
    /** The hub's restore listeners read state, then an "editorWidth" in it sizes the frame. */
    virtual void restoreState(picojson::value& state);
    /** The same with the editor's own state object. */
    virtual void saveOwnState() { saveState(editorState_); }
    virtual void restoreOwnState() { restoreState(editorState_); }

    /** Audio stopped (the plug-in's suspend) or runs again (its resume). */
    void onSuspend() noexcept { suspended_ = true; }
    void onResume() noexcept { suspended_ = false; }
    void setSuspended(bool suspended) override { suspended ? onSuspend() : onResume(); }

    /** Takes a frame size (already clamped): the editor rectangle, applied at the next idle. */
    void requestSize(int width, int height);

    bool isSuspended() const noexcept { return suspended_; }
    bool isSizeChangePending() const noexcept { return sizeChanged_; }
    double getMinimumWidth() const noexcept { return minimumWidth_; }
    double getMinimumHeight() const noexcept { return minimumHeight_; }
    /** The frame's constraint strategy; null while closed. */
    ConstraintLayoutStrategy* getLayoutStrategy() const;
    VstPlugin* getPlugin() const noexcept { return plugin_; }
    /** The editor's own state object. */
    picojson::value& getEditorState() noexcept { return editorState_; }

private:
    /** The described size times the UI scale, and the described minimum. */
    void resetSize();
    /** The wait cursor (busy) or the default one, on the editor's frame while it is open (UI thread). */
    static void showBusy(void* plugin, void* busy);

    VstPlugin* plugin_;
    bool suspended_ = true;
    bool sizeChanged_ = false;
    picojson::value editorState_{picojson::object()};
    double minimumWidth_ = 0.0;
    double minimumHeight_ = 0.0;
    picoevents::Event<bool>::ScopedCallbackID busySubscription_;
};

} // namespace Tamber
