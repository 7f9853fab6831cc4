#pragma once

#include "platform/gui/CFrame.h"
#include "ui/toolkit/named/BitmapKickButton.h"

namespace Tamber {

// A kick button of the skin class Name that closes its frame's modal view when it is
// released. The modal view is usually the panel that holds the button, so the button
// keeps itself alive until its release has been handled.
template <const char* const* Name>
class CloseModalPanelButton : public BitmapKickButton<Name>
{
public:
    CloseModalPanelButton(int32_t frameCount, VSTGUI::CControlListener* listener, int32_t tag)
        : BitmapKickButton<Name>(frameCount, listener, tag)
    {
    }

    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        const VSTGUI::SharedPointer<VSTGUI::CView> alive(this);
        return BitmapKickButton<Name>::onMouseUp(where, buttons);
    }

    /** Shows the frame; frame 0 (the release) closes the frame's modal view. */
    void setState(int32_t frame) override
    {
        BitmapKickButton<Name>::setState(frame);
        if (frame == 0)
            if (VSTGUI::CFrame* owner = this->VSTGUI::CView::getFrame())
                owner->setModalView(nullptr);
    }
};

} // namespace Tamber
