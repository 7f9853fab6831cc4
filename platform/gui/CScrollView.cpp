/*
 * Lays out a content container and up to two scrollbars, and ties the bars' values to the
 * container's scroll offset. A bar's value is the share of the hidden content that is scrolled
 * away: valueChanged turns it into an offset, and setContainerSize can work it out backwards from
 * the offset. recalculateSubViews decides which bars show and places the three views, so a change
 * of size, style or bar width runs it. Calls that add or remove views are passed to the container,
 * while the view's own parts go through CViewContainer directly.
 */
#include "platform/gui/CScrollView.h"

#include "platform/gui/CDrawContext.h"

#include <utility>

namespace VSTGUI {

CScrollView::CScrollView(const CRect& size, const CRect& containerSize, int32_t style, CCoord scrollbarWidth,
                         CBitmap* background)
    : CViewContainer(size), containerSize_(containerSize), style_(style), scrollbarWidth_(scrollbarWidth)
{
    if (background != nullptr)
        setBackground(background);
    const CRect inner(0.0, 0.0, size.getWidth(), size.getHeight());
    sc_ = new CScrollContainer(inner, containerSize);
    // The qualified call makes sc_ a child of this view; the plain addView would hand it to sc_
    // itself.
    CViewContainer::addView(sc_, static_cast<CView*>(nullptr));
    if ((style_ & kHorizontalScrollbar) != 0)
    {
        hsb_ = new CScrollbar(CRect(0.0, 0.0, 1.0, 1.0), this, kHSBTag, CScrollbar::kHorizontal, containerSize);
        CViewContainer::addView(hsb_, static_cast<CView*>(nullptr));
    }
    if ((style_ & kVerticalScrollbar) != 0)
    {
        vsb_ = new CScrollbar(CRect(0.0, 0.0, 1.0, 1.0), this, kVSBTag, CScrollbar::kVertical, containerSize);
        CViewContainer::addView(vsb_, static_cast<CView*>(nullptr));
    }
    recalculateSubViews();
}

void CScrollView::recalculateSubViews()
{
    CRect inner(0.0, 0.0, size_.getWidth(), size_.getHeight());
    if ((style_ & kDontDrawFrame) == 0)
        inner.inset(1.0, 1.0);
    // A scrollbar that shows takes its room from the visible area, so a content that fits
    // the view must show no scrollbar, or their room would hide part of it and make it
    // scroll. One bar that shows can make the other direction overflow too: the second
    // pass sees the room the first one took (bars are only ever added, so two suffice).
    const bool autoHide = (style_ & kAutoHideScrollbars) != 0;
    bool showHorizontal = false;
    bool showVertical = false;
    // Take a 100 x 100 view with kDontDrawFrame and kAutoHideScrollbars, both bars 16 wide, and
    // content of 100 x 150: the first pass shows the vertical bar, the second finds 100 > 84 and
    // shows the horizontal one too, which leaves 84 x 84 for the content.
    for (int pass = 0; pass < 2; ++pass)
    {
        const CCoord width = inner.getWidth() - (showVertical ? scrollbarWidth_ : 0.0);
        const CCoord height = inner.getHeight() - (showHorizontal ? scrollbarWidth_ : 0.0);
        const bool wide = hsb_ != nullptr && containerSize_.getWidth() > width;
        const bool tall = vsb_ != nullptr && containerSize_.getHeight() > height;
        showHorizontal = hsb_ != nullptr && (autoHide ? wide : wide || tall);
        showVertical = vsb_ != nullptr && (autoHide ? tall : wide || tall);
    }
    CRect content(inner);
    if (showHorizontal)
        content.bottom -= scrollbarWidth_;
    if (showVertical)
        content.right -= scrollbarWidth_;
    if (hsb_ != nullptr)
    {
        hsb_->setVisible(showHorizontal);
        // Both bars stop at the content's edges, so when both show, the corner where they would
        // meet stays free.
        hsb_->setViewSize(CRect(inner.left, content.bottom, content.right, content.bottom + scrollbarWidth_), false);
        hsb_->setMouseableArea(hsb_->getViewSize());
    }
    if (vsb_ != nullptr)
    {
        vsb_->setVisible(showVertical);
        vsb_->setViewSize(CRect(content.right, inner.top, content.right + scrollbarWidth_, content.bottom), false);
        vsb_->setMouseableArea(vsb_->getViewSize());
    }
    sc_->setViewSize(content, false);
    sc_->setMouseableArea(content);
    // Comes after setViewSize, because the container limits its offset by its own current size.
    sc_->setContainerSize(containerSize_);
}

void CScrollView::setStyle(int32_t style)
{
    if (style == style_)
        return;
    style_ = style;
    // A scrollbar exists exactly while its style bit is set.
    const auto follow = [this](CScrollbar*& bar, int32_t bit, int32_t tag, CScrollbar::Direction direction) {
        if ((style_ & bit) != 0 && bar == nullptr)
        {
            bar = new CScrollbar(CRect(0.0, 0.0, 1.0, 1.0), this, tag, direction, containerSize_);
            CViewContainer::addView(bar, static_cast<CView*>(nullptr));
        }
        else if ((style_ & bit) == 0 && bar != nullptr)
        {
            // The member is null before the removal starts, so nothing that runs during it can
            // reach the bar through hsb_ or vsb_.
            CViewContainer::removeView(std::exchange(bar, nullptr), true);
        }
    };
    follow(hsb_, kHorizontalScrollbar, kHSBTag, CScrollbar::kHorizontal);
    follow(vsb_, kVerticalScrollbar, kVSBTag, CScrollbar::kVertical);
    recalculateSubViews();
    invalid();
}

void CScrollView::setScrollbarWidth(CCoord width)
{
    if (width == scrollbarWidth_)
        return;
    scrollbarWidth_ = width;
    recalculateSubViews();
    invalid();
}

void CScrollView::setContainerSize(const CRect& size, bool keepVisibleArea)
{
    const CRect old = containerSize_;
    containerSize_ = size;
    sc_->setContainerSize(size);
    // Whether the scrollbars show, and so what is visible, follows the content.
    recalculateSubViews();
    const CRect visible = sc_->getViewSize();
    if (vsb_ != nullptr)
    {
        vsb_->setScrollSize(size);
        // Content that fits puts the value back to 0, and testing this first keeps the divisor
        // below above zero. With keepVisibleArea, content growing from 400 to 600 in a visible
        // height of 100 at offset 150 moves the value from 0.5 to 150 / 500 = 0.3.
        if (size.getHeight() <= visible.getHeight())
            vsb_->setValue(0.0f);
        else if (keepVisibleArea && old.getHeight() != size.getHeight())
            vsb_->setValue(
                static_cast<float>((sc_->getScrollOffset().y - size.top) / (size.getHeight() - visible.getHeight())));
        vsb_->invalid();
        // Called directly so that the offset is worked out again even where the bar's value stayed
        // the same.
        valueChanged(vsb_);
    }
    if (hsb_ != nullptr)
    {
        hsb_->setScrollSize(size);
        if (size.getWidth() <= visible.getWidth())
            hsb_->setValue(0.0f);
        else if (keepVisibleArea && old.getWidth() != size.getWidth())
            hsb_->setValue(
                static_cast<float>(-(sc_->getScrollOffset().x - size.left) / (size.getWidth() - visible.getWidth())));
        hsb_->invalid();
        valueChanged(hsb_);
    }
}

void CScrollView::resetScrollOffset()
{
    if (vsb_ != nullptr)
        vsb_->setValue(0.0f);
    if (hsb_ != nullptr)
        hsb_->setValue(0.0f);
    // Sets both directions itself, so a direction without a bar is reset too.
    sc_->setScrollOffset(CPoint(containerSize_.left, containerSize_.top));
}

// A control other than the two bars changes nothing, but it must not be null.
void CScrollView::valueChanged(CControl* control)
{
    const float value = control->getValue();
    const CRect visible = sc_->getViewSize();
    CPoint offset = sc_->getScrollOffset();
    if (control == hsb_)
    {
        const CCoord hidden = containerSize_.getWidth() - visible.getWidth();
        // The cast drops the fraction toward zero: with content starting at 0, 150 hidden and a
        // value of 0.333, -49.95 becomes an offset of -49.
        offset.x = hidden > 0.0 ? static_cast<CCoord>(static_cast<int32_t>(containerSize_.left - hidden * value)) : 0.0;
        sc_->setScrollOffset(offset);
    }
    else if (control == vsb_)
    {
        const CCoord hidden = containerSize_.getHeight() - visible.getHeight();
        offset.y = hidden > 0.0 ? static_cast<CCoord>(static_cast<int32_t>(containerSize_.top + hidden * value)) : 0.0;
        sc_->setScrollOffset(offset);
    }
}

bool CScrollView::addView(CView* view)
{
    return sc_->addView(view);
}

bool CScrollView::addView(CView* view, const CRect& mouseableArea, bool mouseEnabled)
{
    return sc_->addView(view, mouseableArea, mouseEnabled);
}

bool CScrollView::addView(CView* view, CView* before)
{
    return sc_->addView(view, before);
}

bool CScrollView::removeView(CView* view, bool withForget)
{
    // The view keeps plain pointers to these three and uses sc_ without a null check, so callers
    // cannot remove them here.
    if (view == sc_ || view == vsb_ || view == hsb_)
        return false;
    return sc_->removeView(view, withForget);
}

bool CScrollView::removeAll(bool withForget)
{
    return sc_->removeAll(withForget);
}

void CScrollView::setViewSize(const CRect& rect, bool invalidate)
{
    CViewContainer::setViewSize(rect, invalidate);
    recalculateSubViews();
    // The content size is the same as before, so the bars keep their values unless the content now
    // fits, and the offsets are worked out again for the new visible size.
    setContainerSize(containerSize_, true);
}

void CScrollView::setBackgroundColor(const CColor& color)
{
    CViewContainer::setBackgroundColor(color);
}

bool CScrollView::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    if (CViewContainer::onWheel(where, distance, buttons))
        return true;
    // The vertical bar's answer is final: the horizontal one gets the wheel only when the vertical
    // one is missing or hidden.
    if (vsb_ != nullptr && vsb_->isVisible())
        return vsb_->onWheel(where, distance, buttons);
    if (hsb_ != nullptr && hsb_->isVisible())
        return hsb_->onWheel(where, distance, buttons);
    return false;
}

void CScrollView::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    CViewContainer::drawBackgroundRect(context, rect);
}

} // namespace VSTGUI
