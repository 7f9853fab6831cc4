#pragma once

#include "platform/gui/CButtonState.h"
#include "platform/gui/CPoint.h"

namespace VSTGUI {

class CFrame;
class CView;

// Watches the pointer over a frame: every view it enters and leaves, and the moves
// and presses before the views get them.
class IMouseObserver
{
public:
    virtual ~IMouseObserver() = default;

    virtual void onMouseEntered(CView* view, CFrame* frame) = 0;
    virtual void onMouseExited(CView* view, CFrame* frame) = 0;
    /** A move in frame coordinates; kMouseEventHandled keeps it from the views. */
    virtual CMouseEventResult onMouseMoved(CFrame* frame, const CPoint& where, const CButtonState& buttons)
    {
        (void)frame;
        (void)where;
        (void)buttons;
        return kMouseEventNotHandled;
    }
    /** A press in frame coordinates; kMouseEventHandled keeps it from the views. */
    virtual CMouseEventResult onMouseDown(CFrame* frame, const CPoint& where, const CButtonState& buttons)
    {
        (void)frame;
        (void)where;
        (void)buttons;
        return kMouseEventNotHandled;
    }
};

} // namespace VSTGUI
