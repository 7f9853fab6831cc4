// The displayer half of Tamber::ICurveDisplayer (declared with its deformers in
// framework/display/ICurveDisplayer.h): the coordinate maps and the drawing.

#include "dspblocks/random/RandomState.h"
#include "framework/display/ICurveDisplayer.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CRect.h"
#include "ui/toolkit/curves/ICurveDisplayerProperties.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tamber {

using namespace VSTGUI;

namespace {

// More grid divisions than this would only paint the area solid (and a skin's
// "gridSize" is outside input: a huge count must not stall the editor).
constexpr double maxGridDivisions = 4096.0;

bool visible(const CColor& color) noexcept
{
    return color != kTransparentCColor;
}

CPoint onWholePixels(CPoint point) noexcept
{
    return CPoint(std::floor(point.x + 0.5), std::floor(point.y + 0.5));
}

int divisionsOf(double count) noexcept
{
    return count > 0.0 ? static_cast<int>(std::min(count, maxGridDivisions)) : 0;
}

// One channel of a gradient, truncated to a whole byte. A blend that runs past its
// end (uniform gradients in tall columns, large randomisation) stays at the byte's
// limits instead of wrapping around to the opposite colour.
uint8_t mixChannel(uint8_t from, uint8_t to, float t) noexcept
{
    if (from == to)
        return from;
    const float mixed = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t;
    if (!(mixed > 0.0f))
        return 0;
    return mixed >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(mixed);
}

CColor mix(const CColor& from, const CColor& to, float t) noexcept
{
    return CColor{mixChannel(from.red, to.red, t), mixChannel(from.green, to.green, t),
                  mixChannel(from.blue, to.blue, t), mixChannel(from.alpha, to.alpha, t)};
}

// Gradients draw from the process's one random generator, as a unipolar value in [0, 1).
float gradientRandom() noexcept
{
    return (nextRandomBipolar() + 1.0f) * 0.5f;
}

// One column of a gradient fill, pixel by pixel from the one next to the baseline
// point base to the curve point: the blend starts at 0 (or a random share of the
// randomisation) and grows by 1 / length per pixel (or 2 / view height, uniform).
void drawGradientColumn(CDrawContext* context, const ICurveDisplayer::ICurveDisplayerProperties& properties,
                        const CPoint& base, const CPoint& point, const CRect& view)
{
    const CColor& from = properties.fillColor;
    const CColor& to = properties.fillColorGradientEnd;
    const float randomization = properties.gradientRandomization;
    const double distance = std::trunc(point.y - base.y);
    if (distance == 0.0)
    {
        context->drawPoint(point, randomization == 0.0f ? from : mix(from, to, randomization * gradientRandom()));
        return;
    }
    const double count = std::fabs(distance);
    const double direction = distance > 0.0 ? 1.0 : -1.0;
    float step =
        properties.uniformGradient ? 2.0f / static_cast<float>(view.getHeight()) : 1.0f / static_cast<float>(count);
    float t = 0.0f;
    if (randomization != 0.0f)
    {
        const float first = gradientRandom();
        const float second = gradientRandom();
        t = randomization * first;
        step *= 1.0f - randomization * second - randomization * first;
    }
    // Only the pixels that can show are set: a curve far outside its range would
    // otherwise cost a pixel for every row it runs past the view.
    const double towardView = direction > 0.0 ? view.top - base.y : base.y - view.bottom;
    const double pastView = direction > 0.0 ? view.bottom - base.y : base.y - view.top;
    const double firstPixel = std::max(1.0, std::floor(towardView) - 1.0);
    const double lastPixel = std::min(count, std::ceil(pastView) + 1.0);
    for (double k = firstPixel; k <= lastPixel; k += 1.0)
    {
        const float blend = t + static_cast<float>(k - 1.0) * step;
        context->drawPoint(CPoint(base.x, base.y + direction * k), mix(from, to, blend));
    }
}

} // namespace

// Maps -----------------------------------------------------------------------------------------------

float ICurveDisplayer::pixelToX(bool clamp, double x) const
{
    const int points = getNumPoints();
    // One column has no second column to measure by: it is the curve's start.
    float fraction = points > 1 ? static_cast<float>((x - left_) / (points - 1)) : 0.0f;
    if (clamp)
        fraction = std::clamp(fraction, 0.0f, 1.0f);
    return getMinPosition() + (getMaxPosition() - getMinPosition()) * fraction;
}

double ICurveDisplayer::xToPixel(float position) const
{
    return left_ + (getNumPoints() - 1) * static_cast<double>(position - getMinPosition()) /
                       static_cast<double>(getMaxPosition() - getMinPosition());
}

float ICurveDisplayer::pixelToY(bool clamp, double y) const
{
    const double bottomRow = baseRow();
    float fraction = static_cast<float>(((bottomRow - y) / (bottomRow - top_)) / valueScale_);
    if (clamp)
        fraction = std::clamp(fraction, 0.0f, 1.0f);
    return getMinValue() + (getMaxValue() - getMinValue()) * fraction;
}

double ICurveDisplayer::yToPixel(float value) const
{
    const double bottomRow = baseRow();
    const double fraction =
        static_cast<double>(value * valueScale_ - getMinValue()) / static_cast<double>(getMaxValue() - getMinValue());
    return bottomRow - fraction * (bottomRow - top_);
}

// Drawing in curve coordinates ------------------------------------------------------------------------

void ICurveDisplayer::drawLine(CDrawContext* context, const CLineStyle& style, bool align, float position1,
                               float value1, float position2, float value2)
{
    const CPoint origin = getViewRect().getTopLeft();
    CPoint from = CPoint(xToPixel(position1), yToPixel(value1)) + origin;
    CPoint to = CPoint(xToPixel(position2), yToPixel(value2)) + origin;
    if (align)
    {
        from = onWholePixels(from);
        to = onWholePixels(to);
    }
    context->setLineStyle(style);
    context->drawLine(from, to);
}

void ICurveDisplayer::fillRect(CDrawContext* context, float position1, float value1, float position2, float value2,
                               double minimumWidth)
{
    CRect area(xToPixel(position1), yToPixel(value1), xToPixel(position2), yToPixel(value2));
    area.normalize();
    if (area.getWidth() < minimumWidth)
        area.right = area.left + minimumWidth;
    area.offset(getViewRect().getTopLeft());
    context->drawRect(area, kDrawFilled);
}

void ICurveDisplayer::drawCurve(CDrawContext* context, const ICurveDisplayerProperties& properties)
{
    const CRect view = getViewRect();
    const bool wholePixels = !properties.drawAntialiased;
    const auto place = [wholePixels](const CPoint& point) { return wholePixels ? onWholePixels(point) : point; };

    CPoint base = place(CPoint(left_, yToPixel(transformValue(0.0f)))) + view.getTopLeft();
    context->setLineWidth(1.0);
    context->setLineStyle(kLineSolid);
    // Whole-pixel curves draw pixel-exact (the layer's aliased mode), so columns, grid
    // and axes cover their own pixels and not half of two; smoothed curves antialias.
    context->setDrawMode(wholePixels ? kAliasing : kAntiAliasing);

    if (visible(properties.gridColor))
    {
        context->setLineWidth(properties.gridLineWidth);
        context->setFrameColor(properties.gridColor);
        // Without the frame only the lines between the divisions are drawn.
        const int first = properties.drawGridFrame ? 0 : 1;
        const float minPosition = getMinPosition();
        const float maxPosition = getMaxPosition();
        const float minValue = getMinValue();
        const float maxValue = getMaxValue();
        if (const int columns = divisionsOf(properties.gridSize.x); columns != 0 && columns - first >= first)
        {
            const float step = (maxPosition - minPosition) / static_cast<float>(columns);
            for (int j = first; j <= columns - first; ++j)
            {
                const float position = minPosition + static_cast<float>(j) * step;
                drawLine(context, kLineSolid, true, position, minValue, position, maxValue);
            }
        }
        if (const int rows = divisionsOf(properties.gridSize.y); rows != 0 && rows - first >= first)
        {
            const float step = (maxValue - minValue) / static_cast<float>(rows);
            for (int j = first; j <= rows - first; ++j)
            {
                const float value = minValue + static_cast<float>(j) * step;
                drawLine(context, kLineSolid, true, minPosition, value, maxPosition, value);
            }
        }
    }

    beginDraw();
    const int points = getNumPoints();
    CPoint previous;
    for (int i = 0; i < points; ++i)
    {
        // An area one pixel wide shows the curve's start.
        const float fraction = points > 1 ? static_cast<float>(i) / static_cast<float>(points - 1) : 0.0f;
        const float value = transformValue(getValue(fraction));
        const CPoint point = place(CPoint(base.x, yToPixel(value) + view.top));

        if (properties.fillWithGradient)
            drawGradientColumn(context, properties, base, point, view);
        else if (visible(properties.fillColor))
        {
            context->setLineWidth(1.0);
            context->setFrameColor(properties.fillColor);
            context->drawLine(base, point);
        }
        if (i > 0 && visible(properties.curveColor) && properties.curveLineWidth != 0.0)
        {
            context->setLineWidth(properties.curveLineWidth);
            context->setFrameColor(properties.curveColor);
            context->drawLine(previous, point);
        }
        base.x += 1.0;
        previous = point;
    }
    drawExtras(context, properties);
    endDraw();

    context->setLineWidth(properties.axisLineWidth);
    if (visible(properties.horizontalAxisColor))
    {
        context->setFrameColor(properties.horizontalAxisColor);
        const float value = transformValue(properties.horizontalAxisValue);
        drawLine(context, kLineSolid, true, getMinPosition(), value, getMaxPosition(), value);
    }
    if (visible(properties.verticalAxisColor))
    {
        context->setFrameColor(properties.verticalAxisColor);
        const float position = properties.verticalAxisValue;
        drawLine(context, kLineSolid, true, position, getMinValue(), position, getMaxValue());
    }
}

} // namespace Tamber
