/*
 * Keeps a knob's value, turns it into arc angles, paints the dial and converts mouse drags back
 * into values. Value and mode changes go through turnArc, which writes the arc ends that draw
 * later strokes. Painting also records the midpoints of the secondary ticks, and a mouse press
 * tests against those to choose what the drag moves. The press stores the starting point, value
 * and step, and later moves are computed from that snapshot until the release ends the edit. The
 * look is fetched afresh by variant at each use and may be null.
 */
#include "ui/toolkit/controls/VectorKnobBase.h"

#include "platform/gui/CDrawContext.h"
#include "ui/toolkit/named/SkinClassNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

using namespace VSTGUI;

namespace {

// Ticks are grabbed within this squared distance (10 pixels) of their midpoints.
constexpr double tickGrabDistanceSquared = 100.0;

// Stays squared to spare the root, so it is compared with a squared limit: an offset of (6, 8)
// gives 100, which is not below tickGrabDistanceSquared and misses the tick.
double squaredDistance(const CPoint& a, const CPoint& b) noexcept
{
    const CPoint d = a - b;
    return d.x * d.x + d.y * d.y;
}

} // namespace

VectorKnobBase::VectorKnobBase(const CRect& size, CControlListener* listener, int32_t tag)
    : AbstractBitmapBox(size, listener, tag)
{
}

CPoint VectorKnobBase::pointOnDial(const CPoint& centre, double radius, float value) noexcept
{
    // With y pointing down, value 0 gives -240 degrees, an offset of (-0.5, 0.87) radii at the
    // lower left; 0.5 gives -90 degrees, straight up; 1 gives 60 degrees, (0.5, 0.87) at the lower
    // right.
    const double theta = (300.0 * value - 240.0) * std::numbers::pi / 180.0;
    return CPoint(centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta));
}

bool VectorKnobBase::onWheel(const CPoint&, float, const CButtonState&)
{
    return false;
}

bool VectorKnobBase::attached(CView* parent)
{
    CRect area(size_);
    // The inset comes from the look current at this moment; a later switch to the hover look does
    // not recompute the area here.
    if (const IProperties* look = getCurrentProperties())
        area.inset(look->mouseableAreaInset.x, look->mouseableAreaInset.y);
    setMouseableArea(area);
    return AbstractBitmapBox::attached(parent);
}

CBitmap* VectorKnobBase::getBitmap() const
{
    const IProperties* look = getCurrentProperties();
    // The look keeps ownership; the caller gets a plain pointer. Null makes draw paint the disc
    // instead.
    return look != nullptr ? look->backgroundBitmap.get() : nullptr;
}

const char* VectorKnobBase::getVariant() const
{
    return hovered_ ? Tamber::VARIANT_HOVER : Tamber::VARIANT_NONE;
}

CColor VectorKnobBase::getArcColor() const
{
    const IProperties* look = getCurrentProperties();
    // Without a look the answer is the colour that draw treats as "paint nothing".
    return look != nullptr ? look->arcColor : kTransparentCColor;
}

CColor VectorKnobBase::getSecondaryArcColor() const
{
    const IProperties* look = getCurrentProperties();
    return look != nullptr ? look->secondaryArcColor : kTransparentCColor;
}

bool VectorKnobBase::hasSecondaryArc() const
{
    const IProperties* look = getCurrentProperties();
    // The line width decides, not the colour: a secondary arc in the transparent colour still has
    // ends that can be dragged.
    return look != nullptr && look->secondaryArcLineWidth != 0;
}

// Value and arc ----------------------------------------------------------------------------------

void VectorKnobBase::setValue(float value)
{
    // The frame shows the value within the knob's range; the value itself is kept as
    // given, so an owner may park the knob outside its range.
    const float shown = value < minimum_ ? minimum_ : (value > maximum_ ? maximum_ : value);
    AbstractBitmapBox::setValue(shown);
    // Must follow the base call, which was handed the clamped value; turnArc comes after both
    // because it reads the knob's value.
    value_ = value;
    turnArc();
    setDirty(true);
}

void VectorKnobBase::turnArc()
{
    const float value = getKnobValue();
    const float angle = arcAngleOf(value);
    switch (arcMode_)
    {
    // Writes the start alone and relies on arcEnd already being 150, the angle of value 0. Value
    // 0.5 gives an arc from 0 to 150, the left half of the dial.
    case unipolarArc: arc_.arcStart = angle; break;
    case bipolarArc:
        // Arcs run counter-clockwise, so the top is the end for the upper half and the start for
        // the lower: 0.75 gives -75 to 0, 0.25 gives 360 to 75. Swapping the ends would draw the
        // long way round.
        if (value >= 0.5f)
        {
            arc_.arcStart = angle;
            arc_.arcEnd = 0.0f;
        }
        else
        {
            arc_.arcStart = 360.0f;
            arc_.arcEnd = angle;
        }
        break;
    case pointerArc:
        arc_.arcStart = angle - 2.0f;
        arc_.arcEnd = angle + 2.0f;
        break;
    // Other modes leave both ends as setArcStart and setArcEnd put them.
    default: break;
    }
}

void VectorKnobBase::setArcMode(int32_t mode)
{
    arcMode_ = mode;
    // Restores the end at 150 degrees that the unipolar arc needs, since the bipolar and pointer
    // modes move it. Modes above pointerArc keep their ends.
    if (mode <= pointerArc)
        arc_.arcEnd = arcAngleOf(0.0f);
    turnArc();
    setDirty(true);
}

void VectorKnobBase::setDragPolarity(int32_t polarity)
{
    dragPolarity_ = polarity;
    // Setting the same value again turns the arc and marks the knob dirty without calling the
    // listener from here.
    setValue(getValue());
}

void VectorKnobBase::setValueAndNotify(float value)
{
    // NaN differs from every old value.
    if (!(value == getOldValue()))
    {
        setValue(value);
        if (listener_ != nullptr && !notifyOnEndEditOnly_)
            listener_->valueChanged(this);
    }
    // Takes value_, what setValue really stored, so the next call compares with that and repeating
    // the same value is not reported twice.
    setOldValue(value_);
}

void VectorKnobBase::endEdit()
{
    // The value goes out before the base class ends the edit. It is sent once per gesture, even if
    // the knob did not move.
    if (listener_ != nullptr && notifyOnEndEditOnly_)
        listener_->valueChanged(this);
    AbstractBitmapBox::endEdit();
}

void VectorKnobBase::setSecondaryStart(float value)
{
    secondaryStart_ = value;
    // The hook runs after the store, so an owner reading secondaryStart_ there sees the new bound.
    secondaryStartChanged();
    setDirty(true);
}

void VectorKnobBase::setSecondaryEnd(float value)
{
    secondaryEnd_ = value;
    secondaryEndChanged();
    setDirty(true);
}

bool VectorKnobBase::formatValue(char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size == 0)
        return false;
    // A value far outside the range (or NaN) must not overflow the integer it becomes.
    const double percent = std::trunc(static_cast<double>(getValue()) * 100.0);
    const double limit = std::numeric_limits<int>::max();
    // NaN is tested first because clamp would let it through to the cast. Truncation works on the
    // stored float: 0.29f is slightly below 0.29, so it shows as "28".
    const int shown = std::isnan(percent) ? 0 : static_cast<int>(std::clamp(percent, -limit, limit));
    std::snprintf(buffer, size, "%d", shown);
    return true;
}

// Drawing ------------------------------------------------------------------------------------------

void VectorKnobBase::draw(CDrawContext* context)
{
    context->setDrawMode(kAntiAliasing);
    CBitmap* bitmap = getBitmap();
    if (bitmap != nullptr)
        AbstractBitmapBox::draw(context);
    const IProperties* look = getCurrentProperties();
    if (look == nullptr)
    {
        setDirty(false);
        return;
    }
    const CPoint centre = size_.getCenter();

    if (bitmap == nullptr)
    {
        const int32_t width = look->discLineWidth;
        // The line width is added to the inset so that the frame, stroked along the disc's edge,
        // keeps clear of the inset border: a view 100 wide with inset 5 and width 2 gets a disc 86
        // wide.
        const CRect disc = CRect(size_).inset(look->discInsetX + width, look->discInsetY + width);
        if (look->discBackgroundColor != kTransparentCColor)
        {
            context->setFillColor(look->discBackgroundColor);
            context->drawEllipse(disc, kDrawFilled);
        }
        if (look->discFrameColor != kTransparentCColor && width != 0)
        {
            context->setLineWidth(width);
            context->setFrameColor(look->discFrameColor);
            context->drawEllipse(disc, kDrawStroked);
        }
    }

    if (look->arcLineWidth != 0 && getArcColor() != kTransparentCColor)
    {
        const CCoord savedWidth = context->getLineWidth();
        context->setLineWidth(look->arcLineWidth);
        context->setFrameColor(getArcColor());
        context->drawArc(CRect(size_).inset(look->arcInsetX, look->arcInsetY), arc_.arcStart, arc_.arcEnd,
                         kDrawStroked);
        context->setLineWidth(savedWidth);
    }

    if (look->secondaryArcLineWidth != 0)
    {
        const CCoord savedWidth = context->getLineWidth();
        context->setLineWidth(look->secondaryArcLineWidth);
        // Both bounds are read through the virtual getters, so an owner that keeps the range
        // elsewhere is drawn from its own values.
        const float start = getSecondaryStart();
        const float end = getSecondaryEnd();
        if (const CColor color = getSecondaryArcColor(); color != kTransparentCColor)
        {
            context->setFrameColor(color);
            // Arcs run counter-clockwise: from the higher bound's angle to the lower one's
            // stays on the dial whichever bound is higher, never crossing the gap.
            context->drawArc(CRect(size_).inset(look->secondaryArcInsetX, look->secondaryArcInsetY),
                             arcAngleOf(std::max(start, end)), arcAngleOf(std::min(start, end)), kDrawStroked);
        }
        if (look->secondaryArcHandleStartLength != 0 || look->secondaryArcHandleEndLength != 0)
        {
            // Uses the width and the x inset alone, so the ticks sit on the arc when the view is
            // square and both insets match. Width 60 and inset 5 give radius 25; a tick of length
            // 6 then runs from 25 to 31 with its midpoint at 28.
            const double radius = getWidth() * 0.5 - look->secondaryArcInsetX;
            const auto tick = [&](float value, int32_t length, const CColor& color, CPoint& midpoint) {
                const CPoint inner = pointOnDial(centre, radius, value);
                const CPoint outer = pointOnDial(centre, radius + length, value);
                // An invisible tick still marks where its end of the range is grabbed.
                midpoint = CPoint((inner.x + outer.x) * 0.5, (inner.y + outer.y) * 0.5);
                if (color == kTransparentCColor)
                    return;
                context->setFrameColor(color);
                context->drawLine(inner, outer);
            };
            tick(start, look->secondaryArcHandleStartLength, look->secondaryArcHandleStartColor, startTickPoint_);
            tick(end, look->secondaryArcHandleEndLength, look->secondaryArcHandleEndColor, endTickPoint_);
        }
        context->setLineWidth(savedWidth);
    }

    if (look->lightingBitmap)
        context->drawBitmap(look->lightingBitmap.get(), size_, CPoint(), look->lightingAlpha);

    if (look->markWidth != 0 && look->markColor != kTransparentCColor)
    {
        context->setLineWidth(look->markWidth);
        context->setFrameColor(look->markColor);
        const CPoint outer = pointOnDial(centre, look->markLength, getKnobValue());
        // This is the share skipped from the centre: length 40 with coefficient 0.25 gives 0.75,
        // so the mark runs from 30 to 40 pixels out.
        const double drawn = 1.0 - look->markLengthCoeff;
        const CPoint inner(centre.x + drawn * (outer.x - centre.x), centre.y + drawn * (outer.y - centre.y));
        context->drawLine(inner, outer);
    }
    setDirty(false);
}

// Mouse ----------------------------------------------------------------------------------------------

CMouseEventResult VectorKnobBase::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // The reset is a complete gesture in itself: the edit opens and closes here, and the result
    // asks for no move or up events, so onMouseUp does not end it a second time.
    if ((buttons & kControl) != 0)
    {
        beginEdit();
        setValueAndNotify(getDefaultValue());
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    dragTarget_ = dragValue;
    if (hasSecondaryArc())
    {
        // The start tick is tested first and wins where both are in reach. The midpoints date from
        // the last paint.
        if (squaredDistance(where, startTickPoint_) < tickGrabDistanceSquared)
            dragTarget_ = dragSecondaryStart;
        else if (squaredDistance(where, endTickPoint_) < tickGrabDistanceSquared)
            dragTarget_ = dragSecondaryEnd;
    }
    beginEdit();
    downPoint_ = where;
    startValue_ = dragTarget_ == dragSecondaryStart ? getSecondaryStart()
                  : dragTarget_ == dragSecondaryEnd ? getSecondaryEnd()
                                                    : getValue();
    // Copied at the press, so a setDragRange during the drag takes effect with the next one.
    dragRangeAtDown_ = static_cast<float>(dragRange_);
    // The step is over the control's own 0..1 range, whatever range the owner gave the knob.
    step_ = dragRange_ != 0 ? (max_ - min_) / dragRangeAtDown_ : 0.0f;
    lastPoint_ = where;
    // The pointer is still at the press point, so this finds no travel and returns handled without
    // changing the value.
    return onMouseMoved(where, buttons);
}

CMouseEventResult VectorKnobBase::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const IProperties* look = getCurrentProperties();
    // Without a look, drags count in both directions at normal scale.
    const int32_t direction = look != nullptr ? look->dragDirection : 2;
    const float scale = look != nullptr ? look->dragScale : 1.0f;

    // Movement only along a direction that does not count leaves the knob alone.
    const double dy = direction == 1 || direction == 2 ? where.y - downPoint_.y : 0.0;
    const double dx = direction == 0 || direction == 2 ? downPoint_.x - where.x : 0.0;
    // Used just to tell whether there is travel that counts; the amount is worked out again below
    // from both axes.
    const double d = std::fabs(dy) > std::fabs(dx) ? dy : dx;
    if (d == 0.0)
        return kMouseEventHandled;
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    if (where == lastPoint_)
        return kMouseEventHandled;
    lastPoint_ = where;
    // A drag range of 0 has no step: the pointer would move the knob infinitely far.
    if (dragRangeAtDown_ == 0.0f)
        return kMouseEventHandled;

    // Once a move counts, both axes do: up and right turn the knob up.
    double pixels = std::trunc(downPoint_.y - where.y) + std::trunc(where.x - downPoint_.x);
    if (dragPolarity_ == 1)
        pixels = -pixels;
    const float fine = (buttons & kShift) != 0 ? 0.1f : 1.0f;
    // Computed from the press, not from the previous move, so rounding does not pile up and shift
    // rescales the whole travel. Starting at 0.5 with range 100, 30 pixels right and 10 down make
    // 20 pixels: 0.7, or 0.52 with shift.
    float value = startValue_ + scale * static_cast<float>(pixels) * fine * step_;
    // The limits are the knob's own range, unlike the step's, and apply to the secondary bounds
    // too.
    value = value < getMin() ? getMin() : (value > getMax() ? getMax() : value);
    switch (dragTarget_)
    {
    // Moving a bound reaches the owner through its changed hook; valueChanged is not called for it
    // at this point.
    case dragSecondaryStart: setSecondaryStart(value); break;
    case dragSecondaryEnd: setSecondaryEnd(value); break;
    case dragValue: setValueAndNotify(value); break;
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult VectorKnobBase::onMouseUp(CPoint&, const CButtonState& buttons)
{
    // Closes the edit opened by the left press, whichever target was dragged; releasing another
    // button leaves it open.
    if (buttons.isLeftButton())
        endEdit();
    return kMouseEventHandled;
}
