#pragma once

#include "platform/gui/CScrollView.h"

namespace Tamber {

// A scroll view whose inner container's background moves with the content, and whose
// wheel steps follow the content: after each content change a scrollbar's wheel
// increment is 0.05 × visible size / content size along its axis.
class IScrollingContainer : public VSTGUI::CScrollView
{
public:
    /** A content of zero area makes the content the view's own rectangle. */
    IScrollingContainer(const VSTGUI::CRect& size, const VSTGUI::CPoint& contentSize, VSTGUI::CCoord scrollbarWidth,
                        int32_t style = kHorizontalScrollbar | kVerticalScrollbar | kDontDrawFrame);

    void setContainerSize(const VSTGUI::CRect& size, bool keepVisibleArea = false) override;
    void valueChanged(VSTGUI::CControl* control) override;

    /** The content rectangle for a content size (see the constructor). */
    static VSTGUI::CRect contentRectFor(const VSTGUI::CRect& size, const VSTGUI::CPoint& contentSize);
};

} // namespace Tamber
