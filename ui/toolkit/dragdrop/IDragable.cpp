#include "ui/toolkit/dragdrop/IDragable.h"

#include "platform/gui/CFrame.h"
#include "ui/toolkit/dragdrop/DragBox.h"

namespace Tamber {

bool IDragable::isDragButton(const VSTGUI::CButtonState& buttons)
{
    return (buttons.getButtonState() & (VSTGUI::kLButton | VSTGUI::kRButton)) != 0;
}

bool IDragable::canStartDrag(const VSTGUI::CPoint&)
{
    return true;
}

VSTGUI::CMouseEventResult IDragable::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (!canStartDrag(where) || !isDragButton(buttons))
        return VSTGUI::kMouseEventNotHandled;
    dragging_ = false;
    currentTarget_ = nullptr;
    downPoint_ = where;
    downButtons_ = buttons;
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult IDragable::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (!isDragButton(buttons))
        return VSTGUI::kMouseEventHandled;
    VSTGUI::CView* view = getView();
    if (dragging_)
    {
        trackDrag(view, where, this);
        if (dragView_ != nullptr)
            moveDragView(dragView_, where);
        return VSTGUI::kMouseEventHandled;
    }
    if (buttons.getButtonState() != downButtons_.getButtonState())
    {
        if (view != nullptr && view->getFrame() != nullptr)
        {
            VSTGUI::CPoint down = downPoint_;
            view->getFrame()->onMouseUp(down, downButtons_);
        }
        return VSTGUI::kMouseEventHandled;
    }
    const double dx = where.x - downPoint_.x;
    const double dy = where.y - downPoint_.y;
    if (dx * dx + dy * dy <= 4.0)
        return VSTGUI::kMouseEventHandled;
    if (usesKeyboardHook() && view != nullptr && view->getFrame() != nullptr)
        view->getFrame()->registerKeyboardHook(this);
    onDragStart(where, buttons);
    dragging_ = true;
    VSTGUI::CRect rect;
    std::string text;
    if (getDragInfo(rect, text))
        dragView_ = createDragView(rect, where, text);
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult IDragable::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (dragging_ && dragView_ != nullptr)
    {
        VSTGUI::CView* label = std::exchange(dragView_, nullptr);
        if (auto* parent = dynamic_cast<VSTGUI::CViewContainer*>(label->getParentView()))
        {
            const VSTGUI::SharedPointer<VSTGUI::CViewContainer> held(parent);
            parent->removeView(label, true);
            parent->invalid();
        }
    }
    if (!canStartDrag(where))
        return VSTGUI::kMouseEventNotHandled;
    if (dragging_)
    {
        VSTGUI::CView* view = getView();
        if (usesKeyboardHook() && view != nullptr && view->getFrame() != nullptr)
            view->getFrame()->unregisterKeyboardHook(this);
        onDragEnd(where, buttons);
        endDrag(view, where, this);
    }
    downButtons_ = VSTGUI::CButtonState(0);
    dragging_ = false;
    onMouseReleased();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CView* IDragable::createDragView(const VSTGUI::CRect& rect, const VSTGUI::CPoint& where,
                                         const std::string& text)
{
    VSTGUI::CView* view = getView();
    if (view == nullptr || view->getFrame() == nullptr)
        return nullptr;
    VSTGUI::CPoint point = where;
    if (VSTGUI::CView* parent = view->getParentView())
        parent->localToFrame(point);
    auto* box =
        new DragBox(VSTGUI::CRect(point.x, point.y, point.x + rect.getWidth(), point.y + rect.getHeight()), nullptr, 0);
    box->setText(text);
    box->setMouseEnabled(false);
    box->setDirty();
    view->getFrame()->addView(box);
    return box;
}

VSTGUI::CPoint IDragable::getDragViewOffset(const VSTGUI::CRect&)
{
    return VSTGUI::CPoint();
}

void IDragable::moveDragView(VSTGUI::CView* view, const VSTGUI::CPoint& where)
{
    view->invalid();
    const VSTGUI::CPoint offset = getDragViewOffset(view->getViewSize());
    VSTGUI::CRect rect = view->getViewSize();
    rect.moveTo(where.x + offset.x, where.y + offset.y);
    view->setViewSize(rect, true);
    view->setMouseableArea(rect);
    view->invalid();
}

} // namespace Tamber
