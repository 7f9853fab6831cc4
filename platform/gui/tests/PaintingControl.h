#pragma once

#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"

#include <functional>

namespace GuiTest {

// A control that draws what its test gives it, in its own size.
class PaintingControl final : public VSTGUI::CControl
{
public:
    using Paint = std::function<void(VSTGUI::CDrawContext*, const VSTGUI::CRect&)>;

    PaintingControl(const VSTGUI::CRect& size, Paint paint) : CControl(size), paint_(std::move(paint)) {}

    void draw(VSTGUI::CDrawContext* context) override
    {
        paint_(context, size_);
        setDirty(false);
    }

private:
    Paint paint_;
};

} // namespace GuiTest
