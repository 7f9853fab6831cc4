#pragma once

#include "platform/gui/CViewContainer.h"

namespace VSTGUI {

// The inner container of a scroll view: it holds the content and shows the part of
// the content rectangle that the scroll offset selects. Scrolling moves the children
// (their sizes are where they show). The offset's x is 0 or negative (the content's
// left edge less what is scrolled away), its y 0 or positive (what is scrolled away
// at the top).
class CScrollContainer : public CViewContainer
{
public:
    CScrollContainer(const CRect& size, const CRect& containerSize);

    VANTOR_GUI_CLASS(CScrollContainer, CViewContainer)

    void setContainerSize(const CRect& size);
    const CRect& getContainerSize() const noexcept { return containerSize_; }
    /** Moves the content to newOffset, kept within what can be scrolled. */
    void setScrollOffset(CPoint newOffset);
    const CPoint& getScrollOffset() const noexcept { return offset_; }

private:
    CRect containerSize_;
    CPoint offset_;
};

} // namespace VSTGUI
