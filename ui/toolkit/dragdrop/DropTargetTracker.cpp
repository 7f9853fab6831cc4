#include "ui/toolkit/dragdrop/DropTargetTracker.h"

#include "platform/gui/CFrame.h"
#include "ui/toolkit/dragdrop/IDropable.h"

namespace Tamber {

namespace {

/** The deepest view under where (frame coordinates), else the frame's child there. */
VSTGUI::CView* viewUnder(VSTGUI::CFrame* frame, const VSTGUI::CPoint& where)
{
    if (frame == nullptr)
        return nullptr;
    // The floating label takes no mouse, so it never hides what lies under the pointer.
    if (VSTGUI::CView* deep = frame->getViewAt(where, true, true))
        return deep;
    return frame->getViewAt(where, false, true);
}

/** where (frame coordinates) in the coordinates of view's parent, as views take their drag events. */
VSTGUI::CPoint inParentOf(VSTGUI::CView* view, const VSTGUI::CPoint& where)
{
    VSTGUI::CPoint point = where;
    if (VSTGUI::CView* parent = view->getParentView())
        parent->frameToLocal(point);
    return point;
}

} // namespace

void DropTargetTracker::trackDrag(VSTGUI::CView* source, VSTGUI::CPoint& where, VSTGUI::IDataPackage* drag)
{
    if (source == nullptr)
        return;
    if (VSTGUI::CView* parent = source->getParentView())
        parent->localToFrame(where);
    VSTGUI::CView* target = viewUnder(source->getFrame(), where);
    for (; target != nullptr; target = target->getParentView())
    {
        auto* dropable = dynamic_cast<IDropable*>(target);
        if (dropable != nullptr && dropable->acceptsDrop())
            break;
    }
    const VSTGUI::SharedPointer<VSTGUI::CView> held(target);
    if (target != nullptr && target == currentTarget_.get())
        target->onDragMove(drag, inParentOf(target, where));
    if (currentTarget_ && currentTarget_.get() != target)
    {
        const VSTGUI::SharedPointer<VSTGUI::CView> old = currentTarget_;
        currentTarget_ = nullptr;
        old->onDragLeave(drag, inParentOf(old.get(), where));
    }
    if (target == source)
        return;
    currentTarget_ = target;
    if (target != nullptr)
        target->onDragEnter(drag, inParentOf(target, where));
}

void DropTargetTracker::endDrag(VSTGUI::CView* source, VSTGUI::CPoint& where, VSTGUI::IDataPackage* drag)
{
    if (source == nullptr)
        return;
    if (VSTGUI::CView* parent = source->getParentView())
        parent->localToFrame(where);
    VSTGUI::CView* view = viewUnder(source->getFrame(), where);
    for (; view != nullptr; view = view->getParentView())
    {
        const VSTGUI::SharedPointer<VSTGUI::CView> held(view);
        if (view->onDrop(drag, inParentOf(view, where)))
            break;
    }
    currentTarget_ = nullptr;
}

} // namespace Tamber
