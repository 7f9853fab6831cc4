/*
 * Scrolls by shifting the children themselves by the difference between the old and the new
 * offset, once the new one is rounded and limited to the hidden part of the content.
 */
#include "platform/gui/CScrollContainer.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CScrollContainer::CScrollContainer(const CRect& size, const CRect& containerSize)
    : CViewContainer(size), containerSize_(containerSize)
{
    setTransparency(true);
}

void CScrollContainer::setContainerSize(const CRect& size)
{
    containerSize_ = size;
    // Applying the old offset again pulls it back into the new limits.
    setScrollOffset(offset_);
}

void CScrollContainer::setScrollOffset(CPoint newOffset)
{
    newOffset.x = std::floor(newOffset.x + 0.5);
    newOffset.y = std::floor(newOffset.y + 0.5);
    const CCoord hiddenWidth = containerSize_.getWidth() - size_.getWidth();
    const CCoord hiddenHeight = containerSize_.getHeight() - size_.getHeight();
    // With content from 0 to 300 in a view 100 wide, 200 are hidden and x runs from -200 to 0.
    if (hiddenWidth > 0.0)
        newOffset.x = std::clamp(newOffset.x, containerSize_.left - hiddenWidth, containerSize_.left);
    else
        newOffset.x = 0.0;
    if (hiddenHeight > 0.0)
        newOffset.y = std::clamp(newOffset.y, containerSize_.top, containerSize_.top + hiddenHeight);
    else
        newOffset.y = 0.0;
    const CCoord dx = newOffset.x - offset_.x;
    // y counts the other way from x: going from 0 to 30 gives dy = -30, and the children move up.
    const CCoord dy = offset_.y - newOffset.y;
    offset_ = newOffset;
    if (dx == 0.0 && dy == 0.0)
        return;
    for (CView* child : children_)
    {
        CRect rect = child->getViewSize();
        rect.offset(dx, dy);
        CRect mouse = child->getMouseableArea();
        mouse.offset(dx, dy);
        child->setViewSize(rect, false);
        child->setMouseableArea(mouse);
    }
    invalid();
}

} // namespace VSTGUI
