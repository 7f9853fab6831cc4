#pragma once

#include "platform/gui/CButtonState.h"

namespace Tamber {

// The hover mixin: a control that mixes it in keeps a hovered flag and a hasHover
// switch of its own, shows its "hover" look while the pointer is over it, and hears
// hoverChanged after the flag flips. enter and exit are the shared rule of its
// mouse-entered and mouse-exited handlers.
class IHoverable
{
public:
    virtual ~IHoverable() = default;

    /** The hovered flag flipped. */
    virtual void hoverChanged() = 0;

protected:
    /** The pointer entered: a control with hover that was not hovered becomes hovered. */
    VSTGUI::CMouseEventResult enter(bool hasHover, bool& hovered)
    {
        if (hasHover && !hovered)
        {
            hovered = true;
            hoverChanged();
        }
        return VSTGUI::kMouseEventHandled;
    }

    /** The pointer left: a hovered control with hover stops being hovered. */
    VSTGUI::CMouseEventResult exit(bool hasHover, bool& hovered)
    {
        if (hasHover && hovered)
        {
            hovered = false;
            hoverChanged();
        }
        return VSTGUI::kMouseEventHandled;
    }
};

} // namespace Tamber
