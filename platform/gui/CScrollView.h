#pragma once

#include "platform/gui/CControlListener.h"
#include "platform/gui/CScrollContainer.h"
#include "platform/gui/CScrollbar.h"

namespace VSTGUI {

// A view that shows a part of a larger content through an inner container, with a
// horizontal and a vertical scrollbar as its style asks. Views added to the scroll
// view go into the inner container. A scrollbar's value v shows the content from
// x = v × (content width − visible width), and from y likewise. The scrollbars show,
// and take their room from the visible area, only while some of the content lies
// outside the view: a content that fits shows whole and nothing scrolls.
class CScrollView : public CViewContainer, public CControlListener
{
public:
    enum Style : int32_t
    {
        kHorizontalScrollbar = 1,
        kVerticalScrollbar = 2,
        kDontDrawFrame = 4,
        // Each scrollbar shows only while the content exceeds the view in its own direction
        // (without this bit every scrollbar shows while any direction does).
        kAutoHideScrollbars = 64,
    };

    /** Scrollbar tags. */
    static constexpr int32_t kHSBTag = 0x70000001;
    static constexpr int32_t kVSBTag = 0x70000002;

    CScrollView(const CRect& size, const CRect& containerSize, int32_t style, CCoord scrollbarWidth = 16,
                CBitmap* background = nullptr);

    VANTOR_GUI_CLASS(CScrollView, CViewContainer)

    /** The content's rectangle; keepVisibleArea keeps what is shown where it was when it can. */
    virtual void setContainerSize(const CRect& size, bool keepVisibleArea = false);
    const CRect& getContainerSize() const noexcept { return containerSize_; }
    int32_t getStyle() const noexcept { return style_; }
    /** New style bits; scrollbars are made or removed to follow them. */
    void setStyle(int32_t style);
    CCoord getScrollbarWidth() const noexcept { return scrollbarWidth_; }
    /** Scrollbars of a new width, the content's area following. */
    void setScrollbarWidth(CCoord width);
    CScrollbar* getVerticalScrollbar() const noexcept { return vsb_; }
    CScrollbar* getHorizontalScrollbar() const noexcept { return hsb_; }
    CScrollContainer* getScrollContainer() const noexcept { return sc_; }
    const CPoint& getScrollOffset() const { return sc_->getScrollOffset(); }
    /** Shows the content from its origin. */
    void resetScrollOffset();

    // Views go into the inner container.
    bool addView(CView* view) override;
    bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
    bool addView(CView* view, CView* before) override;
    bool removeView(CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;

    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void setBackgroundColor(const CColor& color) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;

    /** A scrollbar moved: the content follows. */
    void valueChanged(CControl* control) override;

protected:
    /** Places the inner container and the scrollbars for the style and the sizes. */
    void recalculateSubViews();

    CScrollContainer* sc_ = nullptr;
    CScrollbar* vsb_ = nullptr;
    CScrollbar* hsb_ = nullptr;
    CRect containerSize_;
    int32_t style_;
    CCoord scrollbarWidth_;
};

} // namespace VSTGUI
