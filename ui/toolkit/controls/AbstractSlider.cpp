/*
 * Lays out, paints and drags a skinned fader. Size, value and bipolar changes run updateGeometry,
 * which turns the geometry record and value_ into the strip, fill and handle rectangles; draw and
 * the mouse code then read those stored rectangles. A press opens an edit and passes through
 * onMouseMoved, which converts the pointer to a value and hands it to setValueAndNotify, and the
 * release closes the edit. Records are looked up at each use and may be null, in which case the
 * layout or painting that needs them is skipped.
 */
#include "ui/toolkit/controls/AbstractSlider.h"

#include "ui/toolkit/named/SkinClassNames.h"

#include <cmath>

namespace Tamber {

using namespace VSTGUI;

AbstractSlider::AbstractSlider(const CRect& size, CControlListener* listener, int32_t tag)
    : HoverableControl(size, listener, tag)
{
    // Outside every range, so that the first setValue always lays the slider out.
    value_ = -1.0f;
}

bool AbstractSlider::onWheel(const CPoint&, float, const CButtonState&)
{
    return false;
}

void AbstractSlider::setViewSize(const CRect& rect, bool invalidate)
{
    // The base call comes first because updateGeometry places everything from the new size_.
    CControl::setViewSize(rect, invalidate);
    updateGeometry();
}

void AbstractSlider::setValue(float value)
{
    // NaN differs from everything and lays out (it places nothing sensible, but nothing breaks).
    if (value == value_)
        return;
    value_ = value;
    updateGeometry();
}

const char* AbstractSlider::getVariant() const
{
    return hovered_ ? VARIANT_HOVER : VARIANT_NONE;
}

void AbstractSlider::setValueAndNotify(float value)
{
    // An equal value makes setValue return early, yet the listener is still called.
    setValue(value);
    if (listener_ != nullptr)
        listener_->valueChanged(this);
}

void AbstractSlider::setBipolar(bool bipolar)
{
    if (bipolar == bipolar_)
        return;
    bipolar_ = bipolar;
    updateGeometry();
}

void AbstractSlider::setLabel(const std::string& label)
{
    if (label == label_)
        return;
    label_ = label;
    setDirty(true);
}

CRect AbstractSlider::pointerRange() const
{
    const IGlobalProperties* geometry = getGlobalProperties();
    // Without geometry the range is an empty rectangle at the origin.
    if (geometry == nullptr)
        return CRect();
    CRect range(geometry->handleRange);
    range.offset(size_.left, size_.top);
    range.inset(2.0, 2.0);
    return range;
}

void AbstractSlider::updateGeometry()
{
    const IGlobalProperties* geometry = getGlobalProperties();
    if (geometry == nullptr)
        return;
    const double hw = geometry->handleSize.x;
    const double hh = geometry->handleSize.y;
    CRect range(geometry->handleRange);
    range.offset(size_.left, size_.top);
    // v is the position along the track, counted from the left or the bottom: a reversed slider at
    // 0.2 is laid out at 0.8.
    const double v = geometry->isReversed ? 1.0 - value_ : value_;

    CRect strip(range);
    if (geometry->isHorizontal)
    {
        // A bipolar strip loses half a handle at both ends, so it spans the path of the handle's
        // centre: a handle 20 wide in a range 100 wide gives a strip from 10 to 90.
        const double shortening = bipolar_ ? std::trunc(hw * 0.5) : geometry->stripInset;
        strip.left += shortening;
        strip.right -= shortening;
        if (geometry->stripOffset != 0)
        {
            strip.top = range.top + geometry->stripOffset;
            strip.bottom = strip.top + geometry->stripWidth - 1;
        }
        else
        {
            // The same whole number is cut from both sides, so an odd remainder goes to the strip:
            // a range 21 high with width 4 gives d = 8 and a strip 5 high.
            const double d = std::trunc((range.getHeight() - geometry->stripWidth) * 0.5);
            strip.top = range.top + d;
            strip.bottom = range.bottom - d;
        }
    }
    else
    {
        const double shortening = bipolar_ ? std::trunc(hh * 0.5) : geometry->stripInset;
        strip.top += shortening;
        strip.bottom -= shortening;
        if (geometry->stripOffset != 0)
        {
            strip.left = range.left + geometry->stripOffset;
            strip.right = strip.left + geometry->stripWidth - 1;
        }
        else
        {
            // Centred by the view's width, not the range's, as skins are drawn for it.
            const double d = std::trunc((getWidth() - geometry->stripWidth) * 0.5);
            strip.left = range.left + d;
            strip.right = range.right - d;
        }
    }

    // The handle starts at the range's top-left corner and is rounded to whole pixels before
    // moving; the moves below add truncated distances and keep its size.
    CRect handle(range.left, range.top, range.left + hw, range.top + hh);
    handle.makeIntegral();

    // The track position the fill grows from: the middle when bipolar, otherwise the end where the
    // value is 0.
    const double start = bipolar_ ? 0.5 : (geometry->isReversed ? 1.0 : 0.0);
    CRect fill(strip);
    if (geometry->isHorizontal)
    {
        // Without bipolar the strip may reach the range's ends, so half a handle is taken off the
        // far one to keep the fill's edge under the handle. With strip and range both 0 to 100 and
        // a handle 20 wide, v = 1 fills up to 90, the centre of the handle at 80 to 100.
        if (!bipolar_)
            fill.right -= std::trunc(hw * 0.5);
        const double span = fill.right - fill.left;
        // Origin and span are saved first because both edges are overwritten from them.
        const double origin = fill.left;
        fill.right = origin + std::trunc(v * span);
        fill.left = origin + std::trunc(start * span);
        // The handle's travel is the range less its own width: in a range of 100 with a handle of
        // 20, v = 0.5 puts its left edge at 40.
        handle.moveTo(range.left + std::trunc(v * (range.right - hw - range.left)), handle.top);
    }
    else
    {
        if (!bipolar_)
            fill.top += std::trunc(hh * 0.5);
        const double span = fill.bottom - fill.top;
        // Vertical positions are measured up from the bottom, as y grows downwards: v = 0 gives a
        // fill of no height there when the start is 0.
        const double origin = fill.bottom;
        fill.top = origin - std::trunc(v * span);
        fill.bottom = origin - std::trunc(start * span);
        handle.moveTo(handle.left, (range.bottom - hh) - std::trunc(v * (range.bottom - hh - range.top)));
    }
    // A value below the start leaves the edges swapped: bipolar at 0.25 over a span of 80 runs
    // from 40 back to 20, which becomes 20 to 40.
    fill.normalize();

    stripRect_ = strip;
    fillRect_ = fill;
    handleRect_ = handle;
    setDirty(true);
}

void AbstractSlider::draw(CDrawContext* context)
{
    const IProperties* look = getCurrentProperties();
    // Without a look record nothing is painted, but the dirty flag is still cleared.
    if (look == nullptr)
    {
        setDirty(false);
        return;
    }
    context->setDrawMode(kAliasing);
    if (look->backgroundBitmap)
        context->drawBitmap(look->backgroundBitmap.get(), size_, CPoint(), 1.0f);
    else
    {
        // The border is a filled rectangle whose middle is covered by the background, leaving a
        // band of borderWidth.
        context->setFillColor(look->borderColor);
        context->drawRect(size_, kDrawFilled);
        context->setFillColor(look->backgroundColor);
        context->drawRect(CRect(size_).inset(look->borderWidth, look->borderWidth), kDrawFilled);
    }
    // The order sets the stacking: the handle covers the fill's edge and the label lies over both.
    drawFill(context, *look);
    drawHandle(context, *look);
    if (!label_.empty())
        drawText(context, label_, look->textAlign);
    setDirty(false);
}

void AbstractSlider::drawFill(CDrawContext* context, const IProperties&)
{
    const IGlobalProperties* geometry = getGlobalProperties();
    if (CBitmap* bitmap = getFillBitmap(); bitmap != nullptr && geometry != nullptr)
    {
        // The bitmap is the strip's picture: it stays put and the fill uncovers a part of it.
        CPoint offset;
        // A bipolar fill can begin anywhere in the strip, so its own position is the offset. A
        // vertical fill rising from the bottom skips the rows above it: 30 of 100 rows filled
        // starts at row 70.
        if (bipolar_)
            offset = fillRect_.getTopLeft() - stripRect_.getTopLeft();
        else if (!geometry->isHorizontal)
            offset = CPoint(0.0, stripRect_.getHeight() - fillRect_.getHeight());
        context->drawBitmap(bitmap, fillRect_, offset, 1.0f);
        return;
    }
    const CColor fill = getFillColor();
    if (fill == kTransparentCColor)
        return;
    context->setFillColor(fill);
    context->drawRect(fillRect_, kDrawFilled);
}

void AbstractSlider::drawHandle(CDrawContext* context, const IProperties& properties)
{
    if (properties.handleBitmap)
        context->drawBitmap(properties.handleBitmap.get(), handleRect_, CPoint(), 1.0f);
    else if (handleRect_.getWidth() != 0.0)
    {
        context->setFillColor(properties.handleBorderColor);
        context->drawRect(handleRect_, kDrawFilled);
        context->setFillColor(properties.handleBackgroundColor);
        context->drawRect(CRect(handleRect_).inset(properties.handleBorderWidth, properties.handleBorderWidth),
                          kDrawFilled);
    }
    if (CBitmap* shadow = properties.handleBitmapShadow.get(); shadow != nullptr)
    {
        const CPoint size(shadow->getWidth(), shadow->getHeight());
        // Half the size difference on each side centres the shadow: one 30 wide on a handle 20
        // wide starts 5 to its left.
        const CPoint topLeft(handleRect_.left - (size.x - handleRect_.getWidth()) * 0.5,
                             handleRect_.top - (size.y - handleRect_.getHeight()) * 0.5);
        CRect area(topLeft, size);
        area.makeIntegral();
        context->drawBitmap(shadow, area, CPoint(), 1.0f);
    }
}

void AbstractSlider::drawText(CDrawContext* context, const std::string& text, CHoriTxtAlign alignment)
{
    const IProperties* look = getCurrentProperties();
    if (look == nullptr)
        return;
    context->setFont(look->font.get());
    context->setFontColor(look->textColor);
    CRect area(size_.left + 1.0, size_.top, size_.right - 1.0, size_.bottom);
    area.offset(look->textPosition);
    context->drawString(text, area, alignment, true);
}

CMouseEventResult AbstractSlider::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    if ((buttons & kControl) != 0)
    {
        // The reset is a complete edit of its own. The returned result declines further move and
        // up events, so onMouseUp does not end the edit a second time.
        beginEdit();
        setValueAndNotify(getDefaultValue());
        endEdit();
        redraw();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // The handle is tested separately because at the ends of its travel it reaches past the
    // shrunken pointer range.
    if (!handleRect_.pointInside(where) && !pointerRange().pointInside(where))
        return kMouseEventNotHandled;
    // This edit stays open during the drag until onMouseUp ends it; the forwarded call makes the
    // value jump at once.
    beginEdit();
    return onMouseMoved(where, buttons);
}

// Steps take precedence over shift. With shift, a move covers a tenth of the distance left to the
// pointer: from 0.5 with the pointer at 0.9 the value becomes 0.54, and further moves continue
// from there.
CMouseEventResult AbstractSlider::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const IGlobalProperties* geometry = getGlobalProperties();
    if (!buttons.isLeftButton() || geometry == nullptr)
        return kMouseEventHandled;
    const CRect range = pointerRange();
    double t = geometry->isHorizontal ? (where.x - range.left) / range.getWidth()
                                      : 1.0 - (where.y - range.top) / range.getHeight();
    if (geometry->isReversed)
        t = 1.0 - t;
    // A range with no length gives NaN here: the pointer then means the start.
    t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;

    // setValue stores without clamping, so the old value is bounded before the shift calculation
    // starts from it.
    bounceValue();
    // One step would divide by zero: fewer than two steps is continuous.
    if (numSteps_ >= 2)
    {
        // Rounds to the nearest step: 5 steps have 4 intervals, so 0.6 becomes trunc(2.9) / 4 =
        // 0.5.
        const double intervals = numSteps_ - 1;
        t = std::trunc(t * intervals + 0.5) / intervals;
    }
    else if ((buttons & kShift) != 0)
        t = value_ + (t - value_) * 0.1;
    setValueAndNotify(static_cast<float>(t));
    redraw();
    return kMouseEventHandled;
}

CMouseEventResult AbstractSlider::onMouseUp(CPoint&, const CButtonState&)
{
    endEdit();
    return kMouseEventHandled;
}

} // namespace Tamber
