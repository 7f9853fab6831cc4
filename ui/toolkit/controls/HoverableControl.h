#pragma once

#include "platform/gui/CControl.h"
#include "ui/toolkit/controls/IHoverable.h"

#include <cstdint>

namespace Tamber {

// A control with the hover mixin's flags and its mouse-entered and mouse-exited
// handlers: hover is on unless switched off, and while it is on the pointer entering
// and leaving flips the hovered flag, which the control hears as hoverChanged.
class HoverableControl : public VSTGUI::CControl, public IHoverable
{
public:
    HoverableControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag)
        : CControl(size, listener, tag)
    {
    }

    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return enter(hasHover_, hovered_);
    }
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return exit(hasHover_, hovered_);
    }

    bool isHovered() const noexcept { return hovered_; }
    bool getHasHover() const noexcept { return hasHover_; }
    void setHasHover(bool hasHover) noexcept { hasHover_ = hasHover; }

protected:
    bool hovered_ = false;
    bool hasHover_ = true;
};

} // namespace Tamber
