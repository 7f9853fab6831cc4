/*
 * Turns a text of side letters into a bit mask and strokes a border from a record holding such a
 * mask: 15 takes the nested-rectangle path, other masks go side by side.
 */
#include "ui/toolkit/controls/IBorderDrawer.h"

#include "platform/gui/CDrawContext.h"

namespace Tamber {

using namespace VSTGUI;

int32_t IBorderDrawer::parseBorderSides(const std::string& text)
{
    if (text.empty())
        return 15;
    int32_t sides = 0;
    for (const char c : text)
    {
        if (c == 't')
            sides |= 1;
        else if (c == 'r')
            sides |= 2;
        else if (c == 'b')
            sides |= 4;
        else if (c == 'l')
            sides |= 8;
    }
    // Repeated letters set the same bit again: "tbt" gives 1 | 4 = 5. A non-empty text with none
    // of the four letters gives 0, and drawBorder then draws no side.
    return sides;
}

void IBorderDrawer::drawBorder(CDrawContext* context, const CRect& rect) const
{
    const IBorderProperties* border = drawsBorder() ? getBorderProperties() : nullptr;
    if (context == nullptr || border == nullptr || border->borderWidth == 0)
        return;
    context->setFrameColor(border->borderColor);
    context->setLineWidth(1.0);
    context->setDrawMode(kAliasing);
    if (border->sides == 15)
    {
        CRect line(rect);
        for (int32_t i = 0; i < border->borderWidth; ++i)
        {
            context->drawRect(line, kDrawStroked);
            // One pixel in per side puts the next stroke just inside the last: width 3 on a rect
            // 100 wide strokes rectangles 100, 98 and 96 wide.
            line.inset(1.0, 1.0);
        }
        return;
    }
    if ((border->sides & 8) != 0)
        context->drawLine(CPoint(rect.left, rect.top), CPoint(rect.left, rect.bottom));
    if ((border->sides & 1) != 0)
        context->drawLine(CPoint(rect.left, rect.top), CPoint(rect.right, rect.top));
    if ((border->sides & 2) != 0)
        context->drawLine(CPoint(rect.right, rect.top), CPoint(rect.right, rect.bottom));
    if ((border->sides & 4) != 0)
        context->drawLine(CPoint(rect.left, rect.bottom), CPoint(rect.right, rect.bottom));
}

} // namespace Tamber
