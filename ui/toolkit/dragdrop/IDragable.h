#pragma once

#include "platform/gui/CButtonState.h"
#include "platform/gui/CRect.h"
#include "platform/gui/IDataPackage.h"
#include "platform/gui/IKeyboardHook.h"
#include "ui/toolkit/dragdrop/DropTargetTracker.h"

#include <string>

namespace VSTGUI {
class CView;
}

namespace Tamber {

// A drag source for a view inside the editor: the view forwards its mouse events;
// a press with the left or right button arms it, a move of more than 2 pixels starts
// the drag (with a floating label when getDragInfo gives one), moves track the drop
// targets and the release delivers the drop. It is the dragged data package itself.
// While dragging with usesKeyboardHook it swallows every key of the frame.
class IDragable : public VSTGUI::IDataPackage, public VSTGUI::IKeyboardHook, public DropTargetTracker
{
public:
    IDragable() = default;

    const char* getClassName() const override { return "IDataPackage"; }

    virtual bool isDragButton(const VSTGUI::CButtonState& buttons);
    virtual VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    virtual VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    virtual VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    /** The drag begins. */
    virtual void onDragStart(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) = 0;
    /** The drag ends, before the drop is delivered. */
    virtual void onDragEnd(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) = 0;
    /** The last step of every accepted release. */
    virtual void onMouseReleased() = 0;
    /** True to show a label of rect's size with text. */
    virtual bool getDragInfo(VSTGUI::CRect& rect, std::string& text) = 0;
    /** The source view. */
    virtual VSTGUI::CView* getView() = 0;
    virtual bool usesKeyboardHook() { return false; }
    virtual bool canStartDrag(const VSTGUI::CPoint& where);
    /** The floating label: a DragBox of rect's size at where (frame coordinates), added to the frame. */
    virtual VSTGUI::CView* createDragView(const VSTGUI::CRect& rect, const VSTGUI::CPoint& where,
                                          const std::string& text);
    virtual VSTGUI::CPoint getDragViewOffset(const VSTGUI::CRect& rect);
    virtual void moveDragView(VSTGUI::CView* view, const VSTGUI::CPoint& where);

    int32_t onKeyDown(const VstKeyCode&, VSTGUI::CFrame*) override { return 1; }
    int32_t onKeyUp(const VstKeyCode&, VSTGUI::CFrame*) override { return 1; }

    bool isDragging() const noexcept { return dragging_; }
    VSTGUI::CView* getDragView() const noexcept { return dragView_; }

protected:
    bool dragging_ = false;
    VSTGUI::CPoint downPoint_;
    VSTGUI::CButtonState downButtons_;
    VSTGUI::CView* dragView_ = nullptr;
};

} // namespace Tamber
