#include "platform/gui/CViewContainer.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <algorithm>

namespace VSTGUI {

namespace {

// The children as they were when an event began, each held for the event: a handler
// may add or remove views (itself included) without pulling the list from under it.
std::vector<SharedPointer<CView>> snapshotOf(const std::vector<CView*>& children)
{
    return {children.begin(), children.end()};
}

bool declined(CMouseEventResult result)
{
    return result == kMouseEventNotHandled || result == kMouseEventNotImplemented;
}

} // namespace

CViewContainer::CViewContainer(const CRect& size) : CView(size)
{
    setTransparency(true);
}

CViewContainer::~CViewContainer()
{
    CViewContainer::removeAll(true);
}

// Children --------------------------------------------------------------------------------------

bool CViewContainer::addView(CView* view)
{
    return addView(view, static_cast<CView*>(nullptr));
}

bool CViewContainer::addView(CView* view, const CRect& mouseableArea, bool mouseEnabled)
{
    if (!addView(view))
        return false;
    view->setMouseableArea(mouseableArea);
    view->setMouseEnabled(mouseEnabled);
    return true;
}

bool CViewContainer::addView(CView* view, CView* before)
{
    if (view == nullptr || view == this || view->getParentView() != nullptr || isChild(view))
        return false;
    auto where = std::find(children_.begin(), children_.end(), before);
    children_.insert(where, view);
    if (attached_)
    {
        view->attached(this);
        view->invalid();
    }
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    auto found = std::find(children_.begin(), children_.end(), view);
    if (found == children_.end())
        return false;
    children_.erase(found);
    forgetTrackedView(view);
    if (view->isAttached())
    {
        view->invalid();
        view->removed(this);
    }
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    while (!children_.empty())
        removeView(children_.back(), withForget);
    return true;
}

bool CViewContainer::isChild(const CView* view, bool deep) const
{
    for (CView* child : children_)
    {
        if (child == view)
            return true;
        if (deep)
            if (const auto* container = dynamic_cast<const CViewContainer*>(child);
                container && container->isChild(view, true))
                return true;
    }
    return false;
}

CView* CViewContainer::getView(int32_t index) const
{
    return index >= 0 && index < getNbViews() ? children_[static_cast<std::size_t>(index)] : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep, bool mouseEnabledOnly) const
{
    const CPoint local = toChildren(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    {
        CView* child = *it;
        if (!child->isVisible() || (mouseEnabledOnly && !child->getMouseEnabled()) ||
            !child->getViewSize().pointInside(local))
            continue;
        if (deep)
            if (auto* container = dynamic_cast<CViewContainer*>(child))
                return container->getViewAt(local, true, mouseEnabledOnly);
        return child;
    }
    return nullptr;
}

bool CViewContainer::sizeToFit()
{
    if (children_.empty())
        return false;
    CCoord right = 0.0;
    CCoord bottom = 0.0;
    for (const CView* child : children_)
    {
        right = std::max(right, child->getViewSize().right);
        bottom = std::max(bottom, child->getViewSize().bottom);
    }
    const CRect fitted(size_.left, size_.top, size_.left + right, size_.top + bottom);
    setViewSize(fitted);
    setMouseableArea(fitted);
    return true;
}

// Look -------------------------------------------------------------------------------------------

void CViewContainer::setBackgroundColor(const CColor& color)
{
    if (color == backgroundColor_)
        return;
    backgroundColor_ = color;
    setDirty(true);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    if (backgroundColor_.alpha != 0)
    {
        context->setFillColor(backgroundColor_);
        context->drawRect(rect, kDrawFilled);
    }
    if (background_ != nullptr)
    {
        // The bitmap is laid over the whole container; only the part in rect shows.
        CRect part(rect);
        part.bound(size_);
        background_->draw(
            context, part,
            CPoint(part.left - size_.left + backgroundOffset_.x, part.top - size_.top + backgroundOffset_.y));
    }
}

void CViewContainer::setBackgroundOffset(const CPoint& offset)
{
    backgroundOffset_ = offset;
    invalid();
}

void CViewContainer::draw(CDrawContext* context)
{
    drawRect(context, size_);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CRect savedClip;
    context->getClipRect(savedClip);
    const CPoint savedOffset = context->getOffset();
    const float savedAlpha = context->getGlobalAlpha();

    CRect area(updateRect);
    area.bound(size_);
    area.bound(savedClip);
    if (!area.isEmpty())
    {
        context->setClipRect(area);
        drawBackgroundRect(context, area);

        // Children draw in the container's coordinates, each clipped to itself and to the container.
        context->setOffset(savedOffset + size_.getTopLeft());
        const CRect childArea = CRect(area).offset(-size_.left, -size_.top);
        for (const SharedPointer<CView>& child : snapshotOf(children_))
        {
            if (!child->isVisible() || !child->checkUpdate(childArea))
                continue;
            CRect childClip(childArea);
            childClip.bound(child->getViewSize());
            if (childClip.isEmpty())
                continue;
            context->setClipRect(childClip);
            context->setGlobalAlpha(savedAlpha * child->getAlphaValue());
            child->drawRect(context, childClip);
        }
    }

    context->setOffset(savedOffset);
    context->setGlobalAlpha(savedAlpha);
    context->setClipRect(savedClip);
    setDirty(false);
}

void CViewContainer::invalidRect(const CRect& rect)
{
    if (!attached_ || !visible_ || parentView_ == nullptr)
        return;
    CRect inParent = CRect(rect).offset(size_.left, size_.top);
    inParent.bound(size_);
    if (!inParent.isEmpty())
        parentView_->invalidRect(inParent);
}

// Events ----------------------------------------------------------------------------------------

CView* CViewContainer::childForMouse(const CPoint& local, const CButtonState& buttons) const
{
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getMouseEnabled() && (*it)->hitTest(local, buttons))
            return *it;
    return nullptr;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const CPoint local = toChildren(where);
    const auto children = snapshotOf(children_);
    // From the top down: a child that declines the press lets the one beneath try.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        CView* child = it->get();
        if (!isChild(child) || !child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        if (child->wantsFocus() && frame_ != nullptr)
            frame_->setFocusView(child);
        CPoint point = local;
        const CMouseEventResult result = child->onMouseDown(point, buttons);
        if (declined(result))
            continue;
        if (result == kMouseEventHandled && isChild(child))
            mouseDownView_ = child;
        return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (mouseDownView_ == nullptr)
        return kMouseEventNotHandled;
    const SharedPointer<CView> view(mouseDownView_);
    CPoint point = toChildren(where);
    const CMouseEventResult result = view->onMouseMoved(point, buttons);
    return declined(result) ? kMouseEventHandled : result;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (mouseDownView_ == nullptr)
        return kMouseEventNotHandled;
    const SharedPointer<CView> view(mouseDownView_);
    CPoint point = toChildren(where);
    const CMouseEventResult result = view->onMouseUp(point, buttons);
    if (mouseDownView_ == view.get())
        mouseDownView_ = nullptr;
    return result;
}

bool CViewContainer::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    const CPoint local = toChildren(where);
    const auto children = snapshotOf(children_);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        CView* child = it->get();
        if (isChild(child) && child->isVisible() && child->getMouseEnabled() && child->hitTest(local, buttons) &&
            child->onWheel(local, distance, buttons))
            return true;
    }
    return false;
}

void CViewContainer::onDragEnter(IDataPackage* drag, const CPoint& where)
{
    const CPoint local = toChildren(where);
    dragView_ = getViewAt(where);
    if (dragView_ != nullptr)
        dragView_->onDragEnter(drag, local);
}

void CViewContainer::onDragLeave(IDataPackage* drag, const CPoint& where)
{
    if (CView* view = std::exchange(dragView_, nullptr))
        view->onDragLeave(drag, toChildren(where));
}

void CViewContainer::onDragMove(IDataPackage* drag, const CPoint& where)
{
    const CPoint local = toChildren(where);
    CView* under = getViewAt(where);
    if (under == dragView_)
    {
        if (under != nullptr)
            under->onDragMove(drag, local);
        return;
    }
    if (CView* left = std::exchange(dragView_, under))
        left->onDragLeave(drag, local);
    if (under != nullptr)
        under->onDragEnter(drag, local);
}

bool CViewContainer::onDrop(IDataPackage* drag, const CPoint& where)
{
    dragView_ = nullptr;
    CView* under = getViewAt(where);
    return under != nullptr && under->onDrop(drag, toChildren(where));
}

// Attachment and coordinates ---------------------------------------------------------------------

bool CViewContainer::attached(CView* parent)
{
    if (!CView::attached(parent))
        return false;
    for (CView* child : children_)
        child->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent)
{
    if (!attached_)
        return false;
    for (CView* child : children_)
        child->removed(this);
    mouseDownView_ = nullptr;
    dragView_ = nullptr;
    return CView::removed(parent);
}

CPoint& CViewContainer::localToFrame(CPoint& point) const
{
    point.offset(size_.left, size_.top);
    return parentView_ != nullptr ? parentView_->localToFrame(point) : point;
}

CPoint& CViewContainer::frameToLocal(CPoint& point) const
{
    if (parentView_ != nullptr)
        parentView_->frameToLocal(point);
    return point.offset(-size_.left, -size_.top);
}

CMessageResult CViewContainer::notify(CBaseObject* sender, IdStringPtr message)
{
    if (message != nullptr && std::strcmp(message, kMsgViewSizeChanged) == 0 && sender != nullptr)
        return kMessageNotified;
    return CView::notify(sender, message);
}

void CViewContainer::forgetTrackedView(const CView* view)
{
    if (mouseDownView_ == view)
        mouseDownView_ = nullptr;
    if (dragView_ == view)
        dragView_ = nullptr;
}

} // namespace VSTGUI
