#include "platform/gui/CScrollbar.h"

#include "platform/gui/CDrawContext.h"

#include <algorithm>

namespace VSTGUI {

namespace {

/** The scroller never gets shorter than this. */
constexpr CCoord minimumScrollerLength = 8.0;

} // namespace

CScrollbar::CScrollbar(const CRect& size, CControlListener* listener, int32_t tag, Direction direction,
                       const CRect& scrollSize)
    : CControl(size, listener, tag), direction_(direction), scrollSize_(scrollSize)
{
    value_ = 0.0f;
    wheelIncrement_ = 0.1f;
    onVisualChange();
}

void CScrollbar::setScrollSize(const CRect& scrollSize)
{
    scrollSize_ = scrollSize;
    onVisualChange();
}

void CScrollbar::onVisualChange()
{
    visibleSize_ = direction_ == kHorizontal ? size_.getWidth() : size_.getHeight();
    setDirty();
}

void CScrollbar::setViewSize(const CRect& rect, bool invalidate)
{
    CControl::setViewSize(rect, invalidate);
    onVisualChange();
}

CRect CScrollbar::getScrollerArea() const
{
    return CRect(size_).inset(1.0, 1.0);
}

CCoord CScrollbar::scrollerLength() const
{
    const CRect area = getScrollerArea();
    const CCoord areaLength = direction_ == kHorizontal ? area.getWidth() : area.getHeight();
    const CCoord content = direction_ == kHorizontal ? scrollSize_.getWidth() : scrollSize_.getHeight();
    if (content <= 0.0 || content <= visibleSize_)
        return areaLength;
    return std::clamp(visibleSize_ / content * areaLength, std::min(minimumScrollerLength, areaLength), areaLength);
}

CRect CScrollbar::getScrollerRect() const
{
    CRect rect = getScrollerArea();
    const CCoord length = scrollerLength();
    if (direction_ == kHorizontal)
    {
        const CCoord offset = value_ * (rect.getWidth() - length);
        rect.setWidth(length);
        rect.offset(offset, 0.0);
    }
    else
    {
        const CCoord offset = value_ * (rect.getHeight() - length);
        rect.setHeight(length);
        rect.offset(0.0, offset);
    }
    return rect;
}

void CScrollbar::draw(CDrawContext* context)
{
    if (drawer_ != nullptr)
    {
        drawer_->drawScrollbarBackground(context, size_, direction_, this);
        drawer_->drawScroller(context, getScrollerRect(), direction_, this);
    }
    else
    {
        context->setFillColor(backgroundColor_);
        context->setFrameColor(frameColor_);
        context->drawRect(size_, kDrawFilledAndStroked);
        context->setFillColor(scrollerColor_);
        context->drawRect(getScrollerRect(), kDrawFilled);
    }
    setDirty(false);
}

void CScrollbar::moveTo(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    if (clamped == value_)
        return;
    value_ = clamped;
    invalid();
    valueChanged();
}

CMouseEventResult CScrollbar::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    const CRect scroller = getScrollerRect();
    if (!scroller.pointInside(where))
    {
        // A click beside the scroller pages towards it.
        const bool before = direction_ == kHorizontal ? where.x < scroller.left : where.y < scroller.top;
        const CCoord content = direction_ == kHorizontal ? scrollSize_.getWidth() : scrollSize_.getHeight();
        const float page = content > visibleSize_ ? static_cast<float>(visibleSize_ / (content - visibleSize_)) : 1.0f;
        moveTo(value_ + (before ? -page : page));
    }
    dragging_ = true;
    dragStart_ = where;
    dragStartValue_ = value_;
    return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!dragging_ || !buttons.isLeftButton())
        return kMouseEventHandled;
    const CRect area = getScrollerArea();
    const CCoord travel = (direction_ == kHorizontal ? area.getWidth() : area.getHeight()) - scrollerLength();
    if (travel <= 0.0)
        return kMouseEventHandled;
    const CCoord moved = direction_ == kHorizontal ? where.x - dragStart_.x : where.y - dragStart_.y;
    moveTo(dragStartValue_ + static_cast<float>(moved / travel));
    return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp(CPoint&, const CButtonState&)
{
    dragging_ = false;
    return kMouseEventHandled;
}

bool CScrollbar::onWheel(const CPoint&, float distance, const CButtonState&)
{
    // A wheel turned away from the user (positive) scrolls back towards the start.
    moveTo(value_ - distance * wheelIncrement_);
    return true;
}

} // namespace VSTGUI
