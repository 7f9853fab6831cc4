#pragma once

#include "platform/gui/CControlListener.h"
#include "ui/toolkit/named/BitmapButton.h"

namespace Tamber {

// A momentary film-strip button of the skin class Name: frame 1 while the left button
// is held, frame 0 after the release; the listener hears both, changed or not.
template <const char* const* Name>
class BitmapKickButton : public BitmapButton<Name>
{
public:
    BitmapKickButton(int32_t frameCount, VSTGUI::CControlListener* listener, int32_t tag)
        : BitmapButton<Name>(frameCount, listener, tag)
    {
    }

    /** Engages for the left button alone (modifier keys and double clicks do not matter). */
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState& buttons) override
    {
        constexpr int32_t otherButtons = VSTGUI::kMButton | VSTGUI::kRButton | VSTGUI::kButton4 | VSTGUI::kButton5;
        if (!buttons.isLeftButton() || (buttons.getButtonState() & otherButtons) != 0)
            return VSTGUI::kMouseEventNotHandled;
        this->beginEdit();
        this->setState(1);
        this->redraw();
        report();
        return VSTGUI::kMouseEventHandled;
    }

    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return VSTGUI::kMouseEventHandled;
    }

    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        this->setState(0);
        this->redraw();
        report();
        if (this->isEditing())
            this->endEdit();
        return VSTGUI::kMouseEventHandled;
    }

private:
    void report()
    {
        if (this->getListener() != nullptr)
            this->getListener()->valueChanged(this);
    }
};

} // namespace Tamber
