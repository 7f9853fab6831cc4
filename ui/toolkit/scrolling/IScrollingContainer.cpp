/*
 * Recomputes the wheel steps whenever the content size is set, and shifts the inner container's
 * background whenever a scrollbar changes.
 */
#include "ui/toolkit/scrolling/IScrollingContainer.h"

namespace Tamber {

VSTGUI::CRect IScrollingContainer::contentRectFor(const VSTGUI::CRect& size, const VSTGUI::CPoint& contentSize)
{
    // The product is 0 as soon as one side is 0, so 300 × 0 also falls back to size.
    if (contentSize.x * contentSize.y != 0.0)
        return VSTGUI::CRect(0.0, 0.0, contentSize.x, contentSize.y);
    return size;
}

IScrollingContainer::IScrollingContainer(const VSTGUI::CRect& size, const VSTGUI::CPoint& contentSize,
                                         VSTGUI::CCoord scrollbarWidth, int32_t style)
    : CScrollView(size, contentRectFor(size, contentSize), style, scrollbarWidth)
{
    // The size is already set by the base; setting it again runs the override below, which gives
    // the bars their first wheel steps.
    setContainerSize(getContainerSize());
}

void IScrollingContainer::setContainerSize(const VSTGUI::CRect& size, bool keepVisibleArea)
{
    CScrollView::setContainerSize(size, keepVisibleArea);
    const VSTGUI::CRect visible = sc_->getViewSize();
    if (vsb_ != nullptr && size.getHeight() != 0.0)
        vsb_->setWheelInc(static_cast<float>(0.05 * (visible.getHeight() / size.getHeight())));
    if (hsb_ != nullptr && size.getWidth() != 0.0)
        hsb_->setWheelInc(static_cast<float>(0.05 * (visible.getWidth() / size.getWidth())));
}

void IScrollingContainer::valueChanged(VSTGUI::CControl* control)
{
    CScrollView::valueChanged(control);
    // The offset's x has the opposite sign to the background's, its y the same.
    const VSTGUI::CPoint offset = sc_->getScrollOffset();
    sc_->setBackgroundOffset(VSTGUI::CPoint(-offset.x, offset.y));
}

} // namespace Tamber
