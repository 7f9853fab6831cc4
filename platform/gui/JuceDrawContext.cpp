/*
 * Carries out a draw context's primitives as JUCE graphics calls. The overrides that draw open a
 * ClipScope first, which confines them to the current clip and applies the surface transform, and
 * they paint a fill before its frame so that the frame stays on top. Solid horizontal and vertical
 * lines and rectangles in aliasing mode are rounded to whole pixels and filled; other strokes
 * become a juce::Path that goes through strokePath. Path and gradient drawing share toJucePath,
 * which also adds the context's offset. The blur alone bypasses graphics_ and works on the surface
 * image.
 */
#include "platform/gui/JuceDrawContext.h"

#include "platform/gui/BitmapPixels.h"
#include "platform/gui/BoxBlur.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CGradient.h"
#include "platform/gui/CGraphicsPath.h"
#include "platform/gui/FontRegistry.h"
#include "platform/gui/JuceText.h"

#include <algorithm>
#include <cmath>

namespace Platform::Gui {

using namespace VSTGUI;

namespace {

juce::AffineTransform juceTransform(const CGraphicsTransform& t)
{
    // JUCE takes the matrix row by row, so dx comes third and dy sixth, after the two factors of
    // their row.
    return juce::AffineTransform(static_cast<float>(t.m11), static_cast<float>(t.m12), static_cast<float>(t.dx),
                                 static_cast<float>(t.m21), static_cast<float>(t.m22), static_cast<float>(t.dy));
}

// Everything drawn inside one operation stays within the clip (on the surface) and goes
// through the pushed transforms; the graphics state is restored when the operation ends.
class ClipScope
{
public:
    // state_ is built before the body runs, so the saved state is the one from before the clip and
    // transform. The clip is reduced first because it is in surface pixels; after addTransform it
    // would be moved and scaled as well.
    ClipScope(juce::Graphics& graphics, juce::Rectangle<int> clip, const CGraphicsTransform& transform = {})
        : state_(graphics)
    {
        graphics.reduceClipRegion(clip);
        if (!transform.isIdentity())
            graphics.addTransform(juceTransform(transform));
    }

private:
    juce::Graphics::ScopedSaveState state_;
};

int toPixel(CCoord value) noexcept
{
    // Halves go up on both sides of zero: 0.5 gives 1 and -0.5 gives 0. Rounding away from zero
    // would make shapes change size when they move across the origin.
    return static_cast<int>(std::floor(value + 0.5));
}

juce::Colour colourOf(const CColor& color)
{
    return juce::Colour(color.red, color.green, color.blue, color.alpha);
}

juce::Rectangle<float> floatRect(const CRect& rect)
{
    return juce::Rectangle<float>::leftTopRightBottom(static_cast<float>(rect.left), static_cast<float>(rect.top),
                                                      static_cast<float>(rect.right), static_cast<float>(rect.bottom));
}

juce::Rectangle<int> pixelRect(CCoord left, CCoord top, CCoord right, CCoord bottom)
{
    // Edges are rounded, not the width, so two rectangles that share an edge neither overlap nor
    // leave a gap. The width can therefore vary by a pixel: 10.4 to 20.4 covers 10 to 20, while
    // 10.5 to 20.4 covers 11 to 20.
    return juce::Rectangle<int>::leftTopRightBottom(toPixel(left), toPixel(top), toPixel(right), toPixel(bottom));
}

// Degrees from twelve o'clock counter-clockwise to JUCE's radians, clockwise from twelve.
float juceAngle(float degrees) noexcept
{
    // 90 degrees becomes -pi/2, which is nine o'clock.
    return -degrees * juce::MathConstants<float>::pi / 180.0f;
}

juce::PathStrokeType::EndCapStyle capOf(CLineStyle::LineCap cap)
{
    switch (cap)
    {
    case CLineStyle::kLineCapRound: return juce::PathStrokeType::rounded;
    case CLineStyle::kLineCapSquare: return juce::PathStrokeType::square;
    case CLineStyle::kLineCapButt: break;
    }
    return juce::PathStrokeType::butt;
}

} // namespace

// graphics is kept by reference, so it must outlive the context.
JuceDrawContext::JuceDrawContext(juce::Graphics& graphics, const CRect& surface)
    : CDrawContext(surface), graphics_(graphics)
{
}

juce::Rectangle<int> JuceDrawContext::clipOnPixels() const noexcept
{
    const CRect& clip = absoluteClip();
    return pixelRect(clip.left, clip.top, clip.right, clip.bottom);
}

bool JuceDrawContext::drawsAliasedLines() const noexcept
{
    // Dashed lines are left out because the whole-pixel branches fill plain rectangles, which
    // cannot show gaps.
    return getDrawMode() == kAliasing && getLineStyle().isSolid();
}

void JuceDrawContext::strokePath(const juce::Path& path, const CColor& color)
{
    const auto width = static_cast<float>(getLineWidth());
    // A width of zero or less draws nothing, so callers need no check of their own before they
    // come here.
    if (width <= 0.0f)
        return;
    const CLineStyle& style = getLineStyle();
    const juce::PathStrokeType stroke(width, juce::PathStrokeType::mitered, capOf(style.lineCap));
    graphics_.setColour(colourOf(color));
    if (style.isSolid())
    {
        graphics_.strokePath(path, stroke);
        return;
    }
    std::vector<float> dashes;
    for (const CCoord length : style.dashLengths)
        dashes.push_back(std::max(0.01f, static_cast<float>(length) * width));
    if (dashes.size() % 2 != 0)
        dashes.insert(dashes.end(), dashes.begin(), dashes.end());
    juce::Path dashed;
    // The result is the outline of the dashes with their thickness already in it, so it is filled
    // below rather than stroked again.
    stroke.createDashedStroke(dashed, path, dashes.data(), static_cast<int>(dashes.size()));
    graphics_.fillPath(dashed);
}

void JuceDrawContext::platformDrawLine(const CPoint& from, const CPoint& to, const CColor& color)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    const bool horizontal = from.y == to.y;
    const bool vertical = from.x == to.x;
    // A diagonal line goes to the path branch even in aliasing mode. A line whose two ends
    // coincide counts as horizontal.
    if (drawsAliasedLines() && (horizontal || vertical))
    {
        // Whole pixels: the line covers [start, end) along its axis and lineWidth rows
        // (or columns) centred on its coordinate.
        const int width = std::max(1, toPixel(getLineWidth()));
        // The width was raised to at least one pixel, so a zero-width line still shows here,
        // whereas strokePath would drop it.
        graphics_.setColour(colourOf(color));
        if (horizontal)
        {
            const int start = toPixel(std::min(from.x, to.x));
            // The end is kept at least one past the start so that a line shorter than a pixel does
            // not vanish.
            const int end = std::max(start + 1, toPixel(std::max(from.x, to.x)));
            // An odd width is centred and an even one has its extra row below: at y 10, width 3
            // covers rows 9 to 11 and width 2 covers rows 10 and 11.
            const int top = toPixel(from.y) - (width - 1) / 2;
            graphics_.fillRect(juce::Rectangle<int>::leftTopRightBottom(start, top, end, top + width));
        }
        else
        {
            const int start = toPixel(std::min(from.y, to.y));
            const int end = std::max(start + 1, toPixel(std::max(from.y, to.y)));
            // As for rows, an even width has its extra column on the right.
            const int left = toPixel(from.x) - (width - 1) / 2;
            graphics_.fillRect(juce::Rectangle<int>::leftTopRightBottom(left, start, left + width, end));
        }
        return;
    }
    juce::Path path;
    path.startNewSubPath(static_cast<float>(from.x), static_cast<float>(from.y));
    path.lineTo(static_cast<float>(to.x), static_cast<float>(to.y));
    strokePath(path, color);
}

void JuceDrawContext::platformDrawRect(const CRect& rect, CDrawStyle style)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    // The fill depends on the draw mode alone; the line style matters only to the frame, so a
    // dashed rectangle still gets a whole-pixel fill.
    const bool aliased = getDrawMode() == kAliasing;
    if (style != kDrawStroked)
    {
        graphics_.setColour(colourOf(effectiveFillColor()));
        if (aliased)
            graphics_.fillRect(pixelRect(rect.left, rect.top, rect.right, rect.bottom));
        else
            graphics_.fillRect(floatRect(rect));
    }
    // This check must precede the aliased branch, which would round a zero width up to a one-pixel
    // frame.
    if (style == kDrawFilled || getLineWidth() <= 0.0)
        return;
    if (drawsAliasedLines())
    {
        // Four bands of whole pixels just inside the rectangle.
        const juce::Rectangle<int> area = pixelRect(rect.left, rect.top, rect.right, rect.bottom);
        const int width = std::max(1, toPixel(getLineWidth()));
        graphics_.setColour(colourOf(effectiveFrameColor()));
        // drawRect puts the frame inside the area: a width of 2 on a 10 x 10 area leaves 6 x 6
        // free.
        graphics_.drawRect(area, width);
        return;
    }
    const auto width = static_cast<float>(getLineWidth());
    juce::Path outline;
    // A stroke straddles its path, so the path is drawn in by half the width. For 0 to 100 and
    // width 4 the path runs from 2 to 98 and the paint ends exactly at 0 and 100.
    outline.addRectangle(floatRect(rect).reduced(width / 2.0f));
    strokePath(outline, effectiveFrameColor());
}

void JuceDrawContext::platformDrawEllipse(const CRect& rect, CDrawStyle style)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    if (style != kDrawStroked)
    {
        graphics_.setColour(colourOf(effectiveFillColor()));
        // The fill takes the full rectangle, not the reduced one, so no gap can open between it
        // and the frame.
        graphics_.fillEllipse(floatRect(rect));
    }
    if (style == kDrawFilled)
        return;
    juce::Path outline;
    outline.addEllipse(floatRect(rect).reduced(static_cast<float>(getLineWidth()) / 2.0f));
    strokePath(outline, effectiveFrameColor());
}

void JuceDrawContext::platformDrawArc(const CRect& rect, float startAngle, float sweep, CDrawStyle style)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    const float from = juceAngle(startAngle);
    // The sweep is added in degrees before the conversion, so a positive one runs
    // counter-clockwise: start 0 and sweep 90 go from 0 to -pi/2, from twelve o'clock to nine.
    const float to = juceAngle(startAngle + sweep);
    if (style != kDrawStroked)
    {
        juce::Path pie;
        // The inner size of 0 makes the segment reach the centre. The fill is thus a pie, while
        // the frame below follows the curve only, without the two radii.
        pie.addPieSegment(floatRect(rect), from, to, 0.0f);
        graphics_.setColour(colourOf(effectiveFillColor()));
        graphics_.fillPath(pie);
    }
    if (style == kDrawFilled)
        return;
    const juce::Rectangle<float> area = floatRect(rect).reduced(static_cast<float>(getLineWidth()) / 2.0f);
    juce::Path arc;
    arc.addCentredArc(area.getCentreX(), area.getCentreY(), area.getWidth() / 2.0f, area.getHeight() / 2.0f, 0.0f, from,
                      to, true);
    strokePath(arc, effectiveFrameColor());
}

void JuceDrawContext::platformDrawPolygon(const std::vector<CPoint>& points, CDrawStyle style)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    juce::Path polygon;
    // points must hold at least one entry, since front() is read without a check.
    polygon.startNewSubPath(static_cast<float>(points.front().x), static_cast<float>(points.front().y));
    for (std::size_t i = 1; i < points.size(); ++i)
        polygon.lineTo(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    polygon.closeSubPath();
    if (style != kDrawStroked)
    {
        graphics_.setColour(colourOf(effectiveFillColor()));
        graphics_.fillPath(polygon);
    }
    // The stroke is centred on the edges, so half its width lies outside the polygon, unlike the
    // frames of rectangles and ellipses.
    if (style != kDrawFilled)
        strokePath(polygon, effectiveFrameColor());
}

void JuceDrawContext::platformDrawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    const auto corner = static_cast<float>(radius);
    if (style != kDrawStroked)
    {
        graphics_.setColour(colourOf(effectiveFillColor()));
        graphics_.fillRoundedRectangle(floatRect(rect), corner);
    }
    if (style == kDrawFilled)
        return;
    const auto width = static_cast<float>(getLineWidth());
    juce::Path outline;
    // The radius shrinks with the rectangle so that the outer edge of the stroke keeps the
    // requested corner: radius 10 and width 4 give a path radius of 8. A stroke wider than twice
    // the radius would make it negative, hence the bound at 0.
    outline.addRoundedRectangle(floatRect(rect).reduced(width / 2.0f), std::max(0.0f, corner - width / 2.0f));
    strokePath(outline, effectiveFrameColor());
}

// The unnamed flag is the antialias request; it has no effect here.
void JuceDrawContext::platformDrawString(const std::string& text, const CRect& rect, CHoriTxtAlign align, bool)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    const CFontDesc* font = getFont();
    if (font == nullptr)
        return;
    graphics_.setColour(colourOf(effectiveFontColor()));
    graphics_.setFont(FontRegistry::instance().fontFor(*font));
    const juce::Justification justification = align == kLeftText    ? juce::Justification::centredLeft
                                              : align == kRightText ? juce::Justification::centredRight
                                                                    : juce::Justification::centred;
    // Each alignment centres the text vertically in the rectangle. The final false turns off the
    // ellipsis for text that is too long.
    graphics_.drawText(toJuceString(text), floatRect(rect), justification, false);
}

void JuceDrawContext::platformDrawPoint(const CPoint& point, const CColor& color)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    graphics_.setColour(colourOf(color));
    // floor picks the pixel that contains the point: 3.7 lands on pixel 3, where toPixel would
    // give 4.
    graphics_.fillRect(static_cast<int>(std::floor(point.x)), static_cast<int>(std::floor(point.y)), 1, 1);
}

void JuceDrawContext::platformDrawBitmap(const CBitmap& bitmap, const CRect& destination, const CPoint& offset,
                                         float alpha)
{
    const juce::Image& image = bitmap.pixels().image;
    const int sourceX = toPixel(offset.x);
    const int sourceY = toPixel(offset.y);
    const juce::Rectangle<int> target =
        pixelRect(destination.left, destination.top, destination.right, destination.bottom);
    // Unscaled: only as much of the picture as lies past the offset is drawn.
    const int width = std::min(target.getWidth(), image.getWidth() - sourceX);
    // For example, an image 100 high with offset 80 has 20 rows left, so a target 50 high gets
    // only those 20.
    const int height = std::min(target.getHeight(), image.getHeight() - sourceY);
    // A negative offset draws nothing at all; it does not shift the picture into the target. An
    // offset past the image ends here too, through a width or height of zero or less.
    if (width <= 0 || height <= 0 || sourceX < 0 || sourceY < 0)
        return;
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    graphics_.setOpacity(alpha);
    graphics_.drawImage(image, target.getX(), target.getY(), width, height, sourceX, sourceY, width, height);
}

juce::Path JuceDrawContext::toJucePath(const CGraphicsPath& path) const
{
    const CPoint& offset = getOffset();
    const auto px = [&](const CPoint& point) { return static_cast<float>(point.x + offset.x); };
    const auto py = [&](const CPoint& point) { return static_cast<float>(point.y + offset.y); };
    juce::Path result;
    // Tells whether an arc has a current subpath to continue. Begin and arc set it, close and the
    // self-contained shapes clear it, and lines and curves leave it alone.
    bool open = false;
    for (const CGraphicsPath::Element& element : path.getElements())
    {
        // The offset is applied to a copy, so the path's own element stays unchanged and can be
        // drawn again elsewhere.
        const juce::Rectangle<float> area = floatRect(CRect(element.rect).offset(offset));
        switch (element.kind)
        {
        case CGraphicsPath::Element::kBeginSubpath:
            result.startNewSubPath(px(element.point), py(element.point));
            open = true;
            break;
        case CGraphicsPath::Element::kLine: result.lineTo(px(element.point), py(element.point)); break;
        case CGraphicsPath::Element::kQuadCurve:
            result.quadraticTo(px(element.control1), py(element.control1), px(element.point), py(element.point));
            break;
        case CGraphicsPath::Element::kBezierCurve:
            result.cubicTo(px(element.control1), py(element.control1), px(element.control2), py(element.control2),
                           px(element.point), py(element.point));
            break;
        case CGraphicsPath::Element::kArc:
        {
            // Travel towards growing angles when clockwise, falling ones otherwise; at most one turn.
            double start = element.startAngle;
            double end = element.endAngle;
            // Infinite or NaN angles would turn the remainders below into NaN. The break leaves
            // the switch, so only this element is skipped.
            if (!std::isfinite(start) || !std::isfinite(end))
                break;
            if (element.clockwise)
            {
                // The inner remainder may be negative, so a turn is added and the remainder taken
                // again, which gives 0 up to but not including 360. From 300 to 30, the difference
                // of -270 becomes 90 and the arc ends at 390, crossing zero the short way.
                end = start + std::fmod(std::fmod(end - start, 360.0) + 360.0, 360.0);
                // Angles a whole number of turns apart reduce to nothing although they differ; 0
                // to 360 means a full circle. Equal angles stay an empty arc.
                if (end == start && element.endAngle != element.startAngle)
                    end = start + 360.0;
            }
            else
            {
                // The mirror case: from 30 to 300 the travel is 90 downwards, so the arc ends at
                // -60.
                end = start - std::fmod(std::fmod(start - end, 360.0) + 360.0, 360.0);
                if (end == start && element.endAngle != element.startAngle)
                    end = start - 360.0;
            }
            // From the positive x axis, clockwise on screen, to JUCE's clockwise from twelve o'clock.
            const auto toJuce = [](double degrees) {
                // 0 degrees becomes pi/2, which is three o'clock in JUCE's terms.
                return static_cast<float>((degrees + 90.0) * juce::MathConstants<double>::pi / 180.0);
            };
            // The last argument starts a new subpath. With one already open, the arc is instead
            // joined to the current point by a straight line.
            result.addCentredArc(area.getCentreX(), area.getCentreY(), area.getWidth() / 2.0f, area.getHeight() / 2.0f,
                                 0.0f, toJuce(start), toJuce(end), !open);
            // A following arc now continues from this one's end.
            open = true;
            break;
        }
        case CGraphicsPath::Element::kEllipse:
            // This shape is a closed subpath of its own, so a later arc must start afresh instead
            // of being tied to it by a line.
            result.addEllipse(area);
            open = false;
            break;
        case CGraphicsPath::Element::kRect:
            result.addRectangle(area);
            open = false;
            break;
        case CGraphicsPath::Element::kRoundRect:
            result.addRoundedRectangle(area, static_cast<float>(element.radius));
            open = false;
            break;
        case CGraphicsPath::Element::kClose:
            result.closeSubPath();
            open = false;
            break;
        }
    }
    return result;
}

void JuceDrawContext::platformDrawPath(const CGraphicsPath& path, PathDrawMode mode)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    juce::Path shape = toJucePath(path);
    // The winding rule matters only for fills, so the stroke branch leaves before it is set.
    if (mode == kPathStroked)
    {
        strokePath(shape, effectiveFrameColor());
        return;
    }
    shape.setUsingNonZeroWinding(mode != kPathFilledEvenOdd);
    graphics_.setColour(colourOf(effectiveFillColor()));
    graphics_.fillPath(shape);
}

void JuceDrawContext::platformFillGradient(const CGraphicsPath& path, const CGradient& gradient, const CPoint& start,
                                           const CPoint& end, CCoord radius, bool evenOdd)
{
    const ClipScope scope(graphics_, clipOnPixels(), surfaceTransform());
    juce::Path shape = toJucePath(path);
    shape.setUsingNonZeroWinding(!evenOdd);
    juce::ColourGradient fill;
    // The two points are used as given, with no offset added, so they must already be in the
    // coordinates of the moved path.
    fill.point1 = {static_cast<float>(start.x), static_cast<float>(start.y)};
    fill.point2 = {static_cast<float>(end.x), static_cast<float>(end.y)};
    // Only the sign of radius is used: a negative one selects a linear gradient. For a radial one
    // JUCE takes the distance between the two points as the radius.
    fill.isRadial = radius >= 0.0;
    // JUCE keeps stops on 0..1; stops outside are clamped onto the ends.
    for (const CGradient::ColorStop& stop : gradient.getColorStops())
        fill.addColour(std::clamp(stop.first, 0.0, 1.0), colourOf(withGlobalAlpha(stop.second)));
    graphics_.setGradientFill(fill);
    graphics_.fillPath(shape);
}

bool JuceDrawContext::platformBlurSurface(int32_t radius)
{
    // Without a readable surface, as in a window's paint call, nothing is blurred and false tells
    // the caller so.
    if (image_ == nullptr)
        return false;
    BoxBlur::apply(*image_, radius);
    return true;
}

} // namespace Platform::Gui
