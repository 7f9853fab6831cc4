#pragma once

#include "platform/gui/CViewContainer.h"
#include "platform/gui/IPlatformFrame.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CAnimator;
class IKeyboardHook;
class IMouseObserver;
class VSTGUIEditorInterface;

// The root of an editor's views. A frame is attached from its birth, so the views it
// holds can reach it and its editor before a window exists; open places it in the
// host's window and close takes it out again and releases it. The frame routes the
// pointer: a modal view takes every event while set, the views under the pointer are
// entered and left one by one (a container stays entered while the pointer is over
// one of its children), mouse observers see moves and presses first. Keys go to the
// keyboard hooks, then to the focus view and its containers.
//
// Threads: the UI thread.
class CFrame : public CViewContainer
{
public:
    /** A frame of size (its origin is 0, 0) for editor, which may be null. */
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    VANTOR_GUI_CLASS(CFrame, CViewContainer)

    // Window ---------------------------------------------------------------------------------

    /** Opens the frame's window inside the host's native window; false when none could be made. */
    bool open(void* parentWindow);
    /** Shows the frame through platformFrame (another window system, or a test's); false when one is open. */
    bool open(std::unique_ptr<IPlatformFrame> platformFrame);
    /** Drops the modal view, removes every view, closes the window and releases the frame. */
    void close();
    bool isOpen() const noexcept { return platformFrame_ != nullptr; }
    IPlatformFrame* getPlatformFrame() const noexcept { return platformFrame_.get(); }

    /** Resizes the frame when the editor agrees (beforeSizeChange); the window follows. */
    bool setSize(CCoord width, CCoord height);
    void setViewSize(const CRect& rect, bool invalidate = true) override;

    // Modal view and focus ----------------------------------------------------------------------

    /** Places view on top as the one view that gets events; null removes the current one. False while one is set. */
    virtual bool setModalView(CView* view);
    CView* getModalView() const noexcept { return modalView_; }
    /** Makes view the focus view (null: none); the old one loses focus first. */
    void setFocusView(CView* view);
    CView* getFocusView() const noexcept { return focusView_; }

    // Keys ----------------------------------------------------------------------------------------

    void registerKeyboardHook(IKeyboardHook* hook);
    void unregisterKeyboardHook(IKeyboardHook* hook);
    int32_t onKeyDown(VstKeyCode& key) override;
    int32_t onKeyUp(VstKeyCode& key) override;

    // Mouse (frame coordinates) ---------------------------------------------------------------------

    void registerMouseObserver(IMouseObserver* observer);
    void unregisterMouseObserver(IMouseObserver* observer);
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    /** The pointer left the frame: every entered view is left. */
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** The views the pointer is over, outermost first. */
    const std::vector<CView*>& getViewsUnderMouse() const noexcept { return mouseViews_; }
    /** Enters and leaves views as if the pointer had just moved to where it last was, with its buttons. */
    void checkMouseViews();
    /** Where the pointer was at its last event (frame coordinates). */
    const CPoint& getCurrentMouseLocation() const noexcept { return lastMouseLocation_; }
    /** The buttons held at the pointer's last event. */
    const CButtonState& getCurrentMouseButtons() const noexcept { return lastButtons_; }
    void setCursor(CCursorType cursor);
    CCursorType getCursor() const noexcept { return cursor_; }

    /** The frame's animations (made on first use). */
    CAnimator* getAnimator();

    // Idle, editor, clipboard -----------------------------------------------------------------------

    /** Calls onIdle of every attached view that wants idle. */
    void idle();
    VSTGUIEditorInterface* getEditor() const noexcept { return editor_; }
    /** The editor the frame belongs to (null: none). */
    void setEditor(VSTGUIEditorInterface* editor) noexcept { editor_ = editor; }
    /** A control's edit gesture, passed to the editor. */
    void beginEdit(int32_t index);
    void endEdit(int32_t index);
    /** Text for the clipboard: the system's while the window is open, the frame's own otherwise. */
    void setClipboard(const std::string& text);
    std::string getClipboard() const;

    // What views and the window tell the frame ----------------------------------------------------------

    /** A view left the frame: no pointer to it stays (focus, modal, entered, idle, tracking). */
    void onViewRemoved(CView* view);
    void addIdleView(CView* view);
    void removeIdleView(CView* view);
    /** Passes the redraw to the window, when there is one. */
    void invalidRect(const CRect& rect) override;
    CPoint& localToFrame(CPoint& point) const override { return point; }
    CPoint& frameToLocal(CPoint& point) const override { return point; }

protected:
    /** Makes view (already placed in the frame, or null) the modal view without adding or removing anything. */
    void replaceModalView(CView* view) noexcept
    {
        modalView_ = view;
        mouseDownView_ = nullptr;
    }

private:
    /** Remembers where the pointer is and which buttons are down. */
    void notePointer(const CPoint& where, const CButtonState& buttons) noexcept
    {
        lastMouseLocation_ = where;
        lastButtons_ = buttons;
    }
    /** The chain of views under where, outermost first (within the modal view while one is set). */
    std::vector<CView*> viewsUnder(const CPoint& where) const;
    /** Leaves the views the pointer left (deepest first) and enters the new ones (outermost first). */
    void updateMouseViews(const CPoint& where, const CButtonState& buttons);
    void leaveMouseView(CView* view, const CPoint& where, const CButtonState& buttons);
    CPoint inParentOf(const CView* view, const CPoint& where) const;

    VSTGUIEditorInterface* editor_;
    std::unique_ptr<IPlatformFrame> platformFrame_;
    CView* modalView_ = nullptr;
    CView* focusView_ = nullptr;
    // Each entered view holds one reference until it is left.
    std::vector<CView*> mouseViews_;
    std::vector<CView*> idleViews_;
    std::vector<IKeyboardHook*> keyboardHooks_;
    std::vector<IMouseObserver*> mouseObservers_;
    CCursorType cursor_ = kCursorDefault;
    CPoint lastMouseLocation_;
    CButtonState lastButtons_;
    std::string clipboard_;
    std::unique_ptr<CAnimator> animator_;
};

} // namespace VSTGUI
