#pragma once

#include "platform/gui/CButtonState.h"

#include <cstdint>

namespace VSTGUI {

class CControl;

// Who hears of a control's user edits: its value changes and the begin and end of
// each edit gesture.
class CControlListener
{
public:
    virtual ~CControlListener() = default;

    /** The user changed the control's value. */
    virtual void valueChanged(CControl* control) = 0;
    /** A click with modifiers; non-zero when the listener took it. */
    virtual int32_t controlModifierClicked(CControl* control, CButtonState buttons)
    {
        (void)control;
        (void)buttons;
        return 0;
    }
    /** An edit gesture starts. */
    virtual void controlBeginEdit(CControl* control) { (void)control; }
    /** An edit gesture ends. */
    virtual void controlEndEdit(CControl* control) { (void)control; }
};

} // namespace VSTGUI
