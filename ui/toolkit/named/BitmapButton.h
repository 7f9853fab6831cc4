#pragma once

#include "platform/gui/CControlListener.h"
#include "ui/toolkit/named/BitmapBox.h"

namespace Tamber {

// A latching film-strip button of the skin class Name: each left press shows the next
// frame (after the last, the first), so two frames make a toggle and more a
// multi-state switch. Subclasses change what showing a frame means through setState.
template <const char* const* Name>
class BitmapButton : public BitmapBox<Name>
{
public:
    BitmapButton(int32_t frameCount, VSTGUI::CControlListener* listener, int32_t tag)
        : BitmapBox<Name>(frameCount, listener, tag)
    {
    }

    /** Shows frame (clamped to the frames). */
    virtual void setState(int32_t frame) { this->setFrame(frame); }

    /** A left press moves one frame on within its own edit; the listener hears a changed frame. */
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState& buttons) override
    {
        if (!buttons.isLeftButton())
            return VSTGUI::kMouseEventNotHandled;
        this->beginEdit();
        const int32_t before = this->getFrame();
        setState(before + 1 == this->getFrameCount() ? 0 : before + 1);
        if (this->getFrame() != before && this->getListener() != nullptr)
            this->getListener()->valueChanged(this);
        this->endEdit();
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
};

} // namespace Tamber
