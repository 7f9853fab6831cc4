/*
 * Paints a panel's background and places the panel within another view. The corner radius picks
 * the drawing path, and borderWidth_ counts only on the rounded one. On attachment the base runs
 * first, then the panel is centred if the frame reports it as its modal view.
 */
#include "ui/toolkit/panels/AbstractPanel.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <cmath>

namespace Tamber {

using namespace VSTGUI;

AbstractPanel::AbstractPanel(const CRect& size) : CViewContainer(size)
{
    setBackground(nullptr);
    setBackgroundColor(kTransparentCColor);
}

void AbstractPanel::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    if (radius_ == 0)
    {
        CViewContainer::drawBackgroundRect(context, rect);
        return;
    }
    context->setDrawMode(kAntiAliasing);
    const double b = borderWidth_;
    // Inset by the full border width, then moved to the panel's place: 100 by 50 with border 2
    // gives (2, 2, 98, 48).
    CRect shape(b, b, getWidth() - b, getHeight() - b);
    shape.offset(size_.left, size_.top);
    context->setLineWidth(b);
    context->setFrameColor(borderColor_);
    context->setFillColor(getBackgroundColor());
    if (getBackgroundColor() != kTransparentCColor)
        context->drawRoundRect(shape, radius_, kDrawFilled);
    if (borderWidth_ != 0)
        context->drawRoundRect(shape, radius_, kDrawStroked);
}

bool AbstractPanel::attached(CView* parent)
{
    if (!CViewContainer::attached(parent))
        return false;
    if (frame_ != nullptr && frame_->getModalView() == this)
    {
        centerIn(*frame_);
        setMouseableArea(size_);
    }
    return true;
}

void AbstractPanel::centerIn(const CView& view)
{
    // Rounds toward zero: a panel 300 wide goes to 250 in a view 801 wide and to -49 in one 201
    // wide.
    const double x = std::trunc((view.getWidth() - getWidth()) * 0.5);
    const double y = std::trunc((view.getHeight() - getHeight()) * 0.5);
    const CRect placed(CPoint(x, y), getViewSize().getSize());
    setViewSize(placed, true);
    setMouseableArea(placed);
}

} // namespace Tamber
