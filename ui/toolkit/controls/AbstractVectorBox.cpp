/*
 * Paints a box from the look record of its current variant. draw fetches the record through
 * getCurrentProperties, puts down the background bitmap, lets adjustColors alter copies of the two
 * colours, and then picks a rounded, elliptical or square shape by the sign of the radius.
 * Hovering switches the variant and so the record. A null record paints nothing.
 */
#include "ui/toolkit/controls/AbstractVectorBox.h"

#include "platform/gui/CDrawContext.h"
#include "ui/toolkit/named/SkinClassNames.h"

namespace Tamber {

using namespace VSTGUI;

AbstractVectorBox::AbstractVectorBox(const CRect& size, CControlListener* listener, int32_t tag)
    : HoverableControl(size, listener, tag)
{
}

void AbstractVectorBox::setValue(float value)
{
    value_ = value;
    setDirty(true);
}

const char* AbstractVectorBox::getVariant() const
{
    return hovered_ ? VARIANT_HOVER : VARIANT_NONE;
}

CBitmap* AbstractVectorBox::getBackgroundBitmap() const
{
    const IProperties* properties = getCurrentProperties();
    return properties != nullptr ? properties->backgroundBitmap.get() : nullptr;
}

void AbstractVectorBox::drawBackgroundBitmap(CDrawContext* context)
{
    CBitmap* bitmap = getBackgroundBitmap();
    if (bitmap == nullptr)
        return;
    CRect destination(size_);
    // The destination takes the bitmap's own size, so it can be smaller or larger than the view.
    if (!isBitmapSizedToView())
        destination = CRect(size_.getTopLeft(), CPoint(bitmap->getWidth(), bitmap->getHeight()));
    context->drawBitmap(bitmap, destination, getBitmapOffset(), 1.0f);
}

void AbstractVectorBox::draw(CDrawContext* context)
{
    const IProperties* properties = getCurrentProperties();
    if (properties == nullptr)
    {
        setDirty(false);
        return;
    }
    // Copies, so that adjustColors changes this paint only and leaves the record as it is.
    CColor border = properties->borderColor;
    CColor background = properties->backgroundColor;
    // Drawn before the colour checks below, so a record with a bitmap and two transparent colours
    // still shows its bitmap.
    drawBackgroundBitmap(context);
    adjustColors(border, background);

    // A border in the fill's own colour would not show: it is not stroked.
    const bool stroke = border != kTransparentCColor && properties->borderWidth != 0.0 && border != background;
    const bool fill = background != kTransparentCColor;
    if (!stroke && !fill)
    {
        setDirty(false);
        return;
    }
    if (stroke)
    {
        context->setLineWidth(properties->borderWidth);
        context->setFrameColor(border);
    }
    if (fill)
        context->setFillColor(background);
    // One combined style for the ellipse and the full rectangle; the rounded shape makes separate
    // calls, with the outline after the fill so that it stays on top.
    const CDrawStyle style = stroke && fill ? kDrawFilledAndStroked : (fill ? kDrawFilled : kDrawStroked);

    const CRect& r = size_;
    if (properties->radius > 0)
    {
        context->setDrawMode(kAntiAliasing);
        if (fill)
            context->drawRoundRect(r, properties->radius, kDrawFilled);
        if (stroke)
            context->drawRoundRect(r, properties->radius, kDrawStroked);
    }
    else if (properties->radius < 0)
    {
        context->setDrawMode(kAntiAliasing);
        context->drawEllipse(r, style);
    }
    else
    {
        context->setDrawMode(kAliasing);
        // 15 is 1 + 2 + 4 + 8, all four sides, which a single outlined rectangle covers.
        if (properties->borderSides == 15)
            context->drawRect(r, style);
        else
        {
            if (fill)
                context->drawRect(r, kDrawFilled);
            // Bars of the border's width on the chosen sides, in the border colour as it is.
            const double w = properties->borderWidth;
            // The bars are filled rather than stroked, so the border takes over the fill colour;
            // the background must therefore be painted before this. Sides combine as bits: 5 is 1
            // + 4, a top and a bottom bar. Each bar lies wholly inside the view's edge.
            context->setFillColor(border);
            if ((properties->borderSides & 1) != 0)
                context->drawRect(CRect(r.left, r.top, r.right, r.top + w), kDrawFilled);
            if ((properties->borderSides & 2) != 0)
                context->drawRect(CRect(r.right - w, r.top, r.right, r.bottom), kDrawFilled);
            if ((properties->borderSides & 4) != 0)
                context->drawRect(CRect(r.left, r.bottom - w, r.right, r.bottom), kDrawFilled);
            if ((properties->borderSides & 8) != 0)
                context->drawRect(CRect(r.left, r.top, r.left + w, r.bottom), kDrawFilled);
        }
    }
    setDirty(false);
}

} // namespace Tamber
