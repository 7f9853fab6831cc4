/*
 * Reads a scrollbar look from the skin store into public fields and paints from them.
 * loadProperties() has to run before drawing for the skin to show; until then the colours are
 * transparent and neither part is painted.
 */
#include "ui/toolkit/scrolling/ScrollbarDrawer.h"

#include "platform/gui/CDrawContext.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>

namespace Tamber {

namespace {

bool isNone(const VSTGUI::CColor& color)
{
    return color == VSTGUI::kTransparentCColor;
}

} // namespace

void ScrollbarDrawer::loadProperties(const std::string& className)
{
    GuiProperties& store = *GuiProperties::getInstance();
    const VSTGUI::CColor none = VSTGUI::kTransparentCColor;
    // The class's value wins, then the global one, then the constant. A fallback replaces only an
    // absent or empty value: a colour name that cannot be resolved gives
    // GuiProperties::missingColor instead.
    roundStyle = GuiProperties::getBool(className, "scrollbarRoundStyle", store.getBool("scrollbarRoundStyle", false));
    backgroundColor = GuiProperties::getColor(className, "scrollbarBackgroundColor",
                                              store.getColor("scrollbarBackgroundColor", none));
    frameColor = GuiProperties::getColor(className, "scrollbarFrameColor", store.getColor("scrollbarFrameColor", none));
    scrollerColor = GuiProperties::getColor(className, "scrollerColor", store.getColor("scrollerColor", none));
    scrollerExtraWidth = GuiProperties::getInt(className, "scrollerExtraWidth", store.getInt("scrollerExtraWidth", 0));
    scrollerFrameColor =
        GuiProperties::getColor(className, "scrollerFrameColor", store.getColor("scrollerFrameColor", none));
}

void ScrollbarDrawer::drawScrollbarBackground(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, int32_t,
                                              VSTGUI::CScrollbar*)
{
    // One visible colour is enough to draw; the other is then set as it is.
    if (isNone(backgroundColor) && isNone(frameColor))
        return;
    context->setLineWidth(1.0);
    context->setFillColor(backgroundColor);
    context->setFrameColor(frameColor);
    context->drawRect(size, VSTGUI::kDrawFilledAndStroked);
}

// A negative inset grows the rectangle on both sides, so a vertical scroller 10 wide with an extra
// width of 2 is painted 14 wide.
VSTGUI::CRect ScrollbarDrawer::scrollerPaintRect(const VSTGUI::CRect& scroller, int32_t direction) const
{
    VSTGUI::CRect rect(scroller);
    if (direction == VSTGUI::CScrollbar::kHorizontal)
        rect.inset(0.0, -scrollerExtraWidth);
    else
        rect.inset(-scrollerExtraWidth, 0.0);
    return rect;
}

void ScrollbarDrawer::drawScroller(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, int32_t direction,
                                   VSTGUI::CScrollbar*)
{
    if (isNone(scrollerColor) && isNone(scrollerFrameColor))
        return;
    const VSTGUI::CRect rect = scrollerPaintRect(size, direction);
    context->setLineWidth(1.0);
    context->setFillColor(scrollerColor);
    context->setFrameColor(scrollerFrameColor);
    if (roundStyle)
    {
        const bool horizontal = direction == VSTGUI::CScrollbar::kHorizontal;
        const double thickness = horizontal ? rect.getHeight() : rect.getWidth();
        // Raising the length to twice the thickness makes the thickness the smaller of the two
        // below, so the radius is half of it: a scroller 8 thick gets a radius of 4.
        const double length = std::max(horizontal ? rect.getWidth() : rect.getHeight(), 2.0 * thickness);
        context->drawRoundRect(rect, std::min(thickness, length) / 2.0, VSTGUI::kDrawFilledAndStroked);
    }
    else
        context->drawRect(rect, VSTGUI::kDrawFilledAndStroked);
}

} // namespace Tamber
