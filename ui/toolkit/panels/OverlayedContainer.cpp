/*
 * Paints a container in layers and handles its hover and leftover clicks. drawRect lets the base
 * paint the background and the children, then adds what belongs on top. The background pass goes
 * through drawBackgroundRect, which lays down colour or polygon, then the bitmap, then an overlay
 * meant to lie underneath. What gets drawn is asked of virtual getters at each paint, so a
 * subclass can change its look by answering differently and invalidating.
 */
#include "ui/toolkit/panels/OverlayedContainer.h"

#include "platform/gui/CDrawContext.h"

#include <utility>

namespace Tamber {

using namespace VSTGUI;

OverlayedContainer::OverlayedContainer(const CRect& size) : CViewContainer(size) {}

CBitmap* OverlayedContainer::getDrawBackground() const
{
    if (disabledBackground_ && !getMouseEnabled())
        return disabledBackground_.get();
    return getBackground();
}

void OverlayedContainer::drawAsBackground(CDrawContext* context, const CRect& rect, CBitmap* bitmap)
{
    CRect part(rect);
    part.bound(size_);
    // The offset keeps the bitmap fixed to the container's corner when only a part is redrawn:
    // with the container at x 10 and the part starting at x 30, drawing starts 20 pixels into the
    // bitmap.
    if (bitmap != nullptr && !part.isEmpty())
        bitmap->draw(context, part, CPoint(part.left - size_.left, part.top - size_.top));
}

void OverlayedContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    const CColor background = getBackgroundColor();
    // Skipped only for an opaque colour on a container marked transparent; the border inside this
    // block is then skipped too.
    if (background.alpha != 255 || !getTransparency())
    {
        context->setFillColor(background);
        context->setDrawMode(kAliasing);
        const std::vector<CPoint>* shape = getShape();
        if (shape != nullptr && shape->size() >= 2)
        {
            context->setLineWidth(1.0);
            context->setFrameColor(background);
            context->setLineStyle(kLineSolid);
            // Works on a copy because the shape belongs to the subclass and may be shared. With
            // the container at (100, 20), point (5, 5) becomes (105, 25).
            std::vector<CPoint> points(*shape);
            for (CPoint& point : points)
                point.offset(size_.left, size_.top);
            context->drawPolygon(points, kDrawFilledAndStroked);
        }
        else
        {
            // The plain background with the colour only; the bitmap comes next.
            CBitmap* bitmap = std::exchange(background_, nullptr);
            CViewContainer::drawBackgroundRect(context, rect);
            // Must be put back before drawBackgroundBitmap below, which would otherwise find no
            // bitmap.
            background_ = bitmap;
            if (background.alpha != 0)
            {
                context->setFillColor(background);
                context->drawRect(size_, kDrawFilled);
            }
            drawBorder(context, size_);
        }
    }
    drawBackgroundBitmap(context, rect);
    if (CBitmap* overlay = getOverlayBitmap(); overlay != nullptr && !isOverlayOverChildren())
        drawAsBackground(context, rect, overlay);
}

void OverlayedContainer::drawBackgroundBitmap(CDrawContext* context, const CRect& updateRect)
{
    drawBitmap(context, updateRect, getDrawBackground(), 1.0f);
}

void OverlayedContainer::drawBitmap(CDrawContext* context, const CRect& updateRect, CBitmap* bitmap, float alpha)
{
    if (bitmap == nullptr)
        return;
    CRect savedClip;
    context->getClipRect(savedClip);
    CRect clip(updateRect);
    // Narrows the clip already in force instead of replacing it, so a partial redraw cannot paint
    // outside it; the old clip is restored at the end.
    clip.bound(savedClip);
    context->setClipRect(clip);
    // For a 50 by 20 bitmap in a 200 by 100 container, the target is 200 by 100 when stretched,
    // else 50 by 20.
    const CPoint size = isStretchBackgroundBitmap() ? size_.getSize() : CPoint(bitmap->getWidth(), bitmap->getHeight());
    context->drawBitmap(bitmap, CRect(size_.getTopLeft(), size), CPoint(), alpha);
    context->setClipRect(savedClip);
}

void OverlayedContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CViewContainer::drawRect(context, updateRect);
    // The background pass draws the border on its rectangle path whatever this answers, so here it
    // is painted again, above the children.
    if (isBorderOverChildren())
        drawBorder(context, size_);
    if (CBitmap* overlay = getOverlayBitmap(); overlay != nullptr && isOverlayOverChildren())
    {
        CRect savedClip;
        context->getClipRect(savedClip);
        CRect clip(updateRect);
        clip.bound(size_);
        clip.bound(savedClip);
        context->setClipRect(clip);
        drawAsBackground(context, clip, overlay);
        context->setClipRect(savedClip);
    }
}

CMouseEventResult OverlayedContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const CMouseEventResult result = CViewContainer::onMouseDown(where, buttons);
    // The base has already offered the click to the children, so only a result that none of them
    // handled is replaced.
    if ((result == kMouseEventNotHandled || result == kMouseEventNotImplemented) && absorbsClicks())
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return result;
}

CMouseEventResult OverlayedContainer::onMouseEntered(CPoint&, const CButtonState&)
{
    return enter(hoverEnabled_, hovered_);
}

CMouseEventResult OverlayedContainer::onMouseExited(CPoint&, const CButtonState&)
{
    return exit(hoverEnabled_, hovered_);
}

} // namespace Tamber
