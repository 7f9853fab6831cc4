#include "platform/gui/CView.h"

#include "platform/gui/CAnimator.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI {

CView::CView(const CRect& size) : size_(size), mouseableArea_(size) {}

CView::~CView()
{
    if (background_ != nullptr)
        background_->forget();
}

void CView::draw(CDrawContext* context)
{
    if (background_ != nullptr && !transparent_)
        background_->draw(context, size_);
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect&)
{
    draw(context);
}

void CView::setDirty(bool state)
{
    dirty_ = state;
    if (state)
        invalid();
}

void CView::invalidRect(const CRect& rect)
{
    if (attached_ && visible_ && parentView_ != nullptr)
        parentView_->invalidRect(rect);
}

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    if (rect == size_)
        return;
    if (invalidate)
        invalid();
    size_ = rect;
    if (invalidate)
        invalid();
    if (parentView_ != nullptr)
        parentView_->notify(this, kMsgViewSizeChanged);
}

bool CView::attached(CView* parent)
{
    if (attached_)
        return false;
    parentView_ = parent;
    frame_ = parent != nullptr ? parent->getFrame() : nullptr;
    attached_ = true;
    if (wantsIdle_ && frame_ != nullptr)
        frame_->addIdleView(this);
    return true;
}

bool CView::removed(CView*)
{
    if (!attached_)
        return false;
    if (frame_ != nullptr)
        frame_->onViewRemoved(this);
    parentView_ = nullptr;
    frame_ = nullptr;
    attached_ = false;
    return true;
}

VSTGUIEditorInterface* CView::getEditor() const
{
    return frame_ != nullptr ? frame_->getEditor() : nullptr;
}

void CView::setAlphaValue(float alpha)
{
    alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    if (alpha == alpha_)
        return;
    alpha_ = alpha;
    invalid();
}

void CView::setVisible(bool state)
{
    if (state == visible_)
        return;
    if (!state)
        invalid();
    visible_ = state;
    if (state)
        invalid();
}

void CView::setBackground(CBitmap* bitmap)
{
    if (bitmap == background_)
        return;
    if (bitmap != nullptr)
        bitmap->remember();
    if (background_ != nullptr)
        background_->forget();
    background_ = bitmap;
    setDirty(true);
}

void CView::setWantsIdle(bool state)
{
    if (state == wantsIdle_)
        return;
    wantsIdle_ = state;
    if (attached_ && frame_ != nullptr)
    {
        if (state)
            frame_->addIdleView(this);
        else
            frame_->removeIdleView(this);
    }
}

bool CView::hitTest(const CPoint& where, const CButtonState&)
{
    return mouseableArea_.pointInside(where);
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint&, float, const CButtonState&)
{
    return false;
}

void CView::onDragEnter(IDataPackage*, const CPoint&) {}

void CView::onDragLeave(IDataPackage*, const CPoint&) {}

void CView::onDragMove(IDataPackage*, const CPoint&) {}

bool CView::onDrop(IDataPackage*, const CPoint&)
{
    return false;
}

int32_t CView::onKeyDown(VstKeyCode&)
{
    return -1;
}

int32_t CView::onKeyUp(VstKeyCode&)
{
    return -1;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    return parentView_ != nullptr ? parentView_->localToFrame(point) : point;
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    return parentView_ != nullptr ? parentView_->frameToLocal(point) : point;
}

void CView::addAnimation(const std::string& name, IAnimationTarget* target, ITimingFunction* timing)
{
    if (frame_ != nullptr && attached_)
    {
        frame_->getAnimator()->addAnimation(this, name, target, timing);
        return;
    }
    delete timing;
    if (auto* object = dynamic_cast<CBaseObject*>(target))
        object->forget();
}

void CView::removeAnimation(const std::string& name)
{
    if (frame_ != nullptr)
        frame_->getAnimator()->removeAnimation(this, name);
}

void CView::removeAllAnimations()
{
    if (frame_ != nullptr)
        frame_->getAnimator()->removeAnimations(this);
}

} // namespace VSTGUI
