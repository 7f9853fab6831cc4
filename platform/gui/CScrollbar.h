#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"

namespace VSTGUI {

class CScrollbar;

// Paints a scrollbar in place of its own look.
class IScrollbarDrawer
{
public:
    virtual ~IScrollbarDrawer() = default;
    virtual void drawScrollbarBackground(CDrawContext* context, const CRect& size, int32_t direction,
                                         CScrollbar* bar) = 0;
    virtual void drawScroller(CDrawContext* context, const CRect& size, int32_t direction, CScrollbar* bar) = 0;
};

// A scrollbar: its value 0..1 is the share of the hidden part scrolled away; the
// scroller's length is the visible share of the scroll size. Dragging the scroller
// or turning the wheel changes the value and tells the listener (the scroll view).
class CScrollbar : public CControl
{
public:
    enum Direction : int32_t
    {
        kHorizontal = 0,
        kVertical = 1,
    };

    CScrollbar(const CRect& size, CControlListener* listener, int32_t tag, Direction direction,
               const CRect& scrollSize);

    VANTOR_GUI_CLASS(CScrollbar, CControl)

    Direction getDirection() const noexcept { return direction_; }
    /** The content's rectangle. */
    void setScrollSize(const CRect& scrollSize);
    const CRect& getScrollSize() const noexcept { return scrollSize_; }
    /** The drawer that paints the bar (not held); null for the bar's own look. */
    void setDrawer(IScrollbarDrawer* drawer) noexcept { drawer_ = drawer; }
    IScrollbarDrawer* getDrawer() const noexcept { return drawer_; }
    void setScrollerColor(const CColor& color) noexcept { scrollerColor_ = color; }
    void setBackgroundColor(const CColor& color) noexcept { backgroundColor_ = color; }
    void setFrameColor(const CColor& color) noexcept { frameColor_ = color; }

    /** The scroller's rectangle (parent coordinates) for the current value. */
    CRect getScrollerRect() const;
    /** Where the scroller moves (parent coordinates). */
    CRect getScrollerArea() const;
    /** Takes the scroll size and the view size anew. */
    void onVisualChange();

    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

private:
    CCoord scrollerLength() const;
    /** Sets the value, clamped, and tells the listener when it changed. */
    void moveTo(float value);

    Direction direction_;
    CRect scrollSize_;
    CCoord visibleSize_ = 0.0;
    IScrollbarDrawer* drawer_ = nullptr;
    CColor scrollerColor_{0, 0, 0, 128};
    CColor backgroundColor_ = kTransparentCColor;
    CColor frameColor_ = kTransparentCColor;
    bool dragging_ = false;
    CPoint dragStart_;
    float dragStartValue_ = 0.0f;
};

} // namespace VSTGUI
