#include "platform/gui/JuceDrawContext.h"

#include "platform/gui/BitmapPixels.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/FontRegistry.h"
#include "platform/gui/JuceText.h"

#include <algorithm>
#include <cmath>

namespace Platform::Gui {

using namespace VSTGUI;

namespace {

// Everything drawn inside one operation stays within the clip; the graphics state is
// restored when the operation ends.
class ClipScope
{
public:
    ClipScope(juce::Graphics& graphics, juce::Rectangle<int> clip) : state_(graphics) { graphics.reduceClipRegion(clip); }

private:
    juce::Graphics::ScopedSaveState state_;
};

int toPixel(CCoord value) noexcept
{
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
    return juce::Rectangle<int>::leftTopRightBottom(toPixel(left), toPixel(top), toPixel(right), toPixel(bottom));
}

// Degrees from twelve o'clock counter-clockwise to JUCE's radians, clockwise from twelve.
float juceAngle(float degrees) noexcept
{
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
    return getDrawMode() == kAliasing && getLineStyle().isSolid();
}

void JuceDrawContext::strokePath(const juce::Path& path, const CColor& color)
{
    const auto width = static_cast<float>(getLineWidth());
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
    stroke.createDashedStroke(dashed, path, dashes.data(), static_cast<int>(dashes.size()));
    graphics_.fillPath(dashed);
}

void JuceDrawContext::platformDrawLine(const CPoint& from, const CPoint& to, const CColor& color)
{
    const ClipScope scope(graphics_, clipOnPixels());
    const bool horizontal = from.y == to.y;
    const bool vertical = from.x == to.x;
    if (drawsAliasedLines() && (horizontal || vertical))
    {
        // Whole pixels: the line covers [start, end) along its axis and lineWidth rows
        // (or columns) centred on its coordinate.
        const int width = std::max(1, toPixel(getLineWidth()));
        graphics_.setColour(colourOf(color));
        if (horizontal)
        {
            const int start = toPixel(std::min(from.x, to.x));
            const int end = std::max(start + 1, toPixel(std::max(from.x, to.x)));
            const int top = toPixel(from.y) - (width - 1) / 2;
            graphics_.fillRect(juce::Rectangle<int>::leftTopRightBottom(start, top, end, top + width));
        }
        else
        {
            const int start = toPixel(std::min(from.y, to.y));
            const int end = std::max(start + 1, toPixel(std::max(from.y, to.y)));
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
    const ClipScope scope(graphics_, clipOnPixels());
    const bool aliased = getDrawMode() == kAliasing;
    if (style != kDrawStroked)
    {
        graphics_.setColour(colourOf(effectiveFillColor()));
        if (aliased)
            graphics_.fillRect(pixelRect(rect.left, rect.top, rect.right, rect.bottom));
        else
            graphics_.fillRect(floatRect(rect));
    }
    if (style == kDrawFilled || getLineWidth() <= 0.0)
        return;
    if (drawsAliasedLines())
    {
        // Four bands of whole pixels just inside the rectangle.
        const juce::Rectangle<int> area = pixelRect(rect.left, rect.top, rect.right, rect.bottom);
        const int width = std::max(1, toPixel(getLineWidth()));
        graphics_.setColour(colourOf(effectiveFrameColor()));
        graphics_.drawRect(area, width);
        return;
    }
    const auto width = static_cast<float>(getLineWidth());
    juce::Path outline;
    outline.addRectangle(floatRect(rect).reduced(width / 2.0f));
    strokePath(outline, effectiveFrameColor());
}

void JuceDrawContext::platformDrawEllipse(const CRect& rect, CDrawStyle style)
{
    const ClipScope scope(graphics_, clipOnPixels());
    if (style != kDrawStroked)
    {
        graphics_.setColour(colourOf(effectiveFillColor()));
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
    const ClipScope scope(graphics_, clipOnPixels());
    const float from = juceAngle(startAngle);
    const float to = juceAngle(startAngle + sweep);
    if (style != kDrawStroked)
    {
        juce::Path pie;
        pie.addPieSegment(floatRect(rect), from, to, 0.0f);
        graphics_.setColour(colourOf(effectiveFillColor()));
        graphics_.fillPath(pie);
    }
    if (style == kDrawFilled)
        return;
    const juce::Rectangle<float> area = floatRect(rect).reduced(static_cast<float>(getLineWidth()) / 2.0f);
    juce::Path arc;
    arc.addCentredArc(area.getCentreX(), area.getCentreY(), area.getWidth() / 2.0f, area.getHeight() / 2.0f, 0.0f,
                      from, to, true);
    strokePath(arc, effectiveFrameColor());
}

void JuceDrawContext::platformDrawPolygon(const std::vector<CPoint>& points, CDrawStyle style)
{
    const ClipScope scope(graphics_, clipOnPixels());
    juce::Path polygon;
    polygon.startNewSubPath(static_cast<float>(points.front().x), static_cast<float>(points.front().y));
    for (std::size_t i = 1; i < points.size(); ++i)
        polygon.lineTo(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    polygon.closeSubPath();
    if (style != kDrawStroked)
    {
        graphics_.setColour(colourOf(effectiveFillColor()));
        graphics_.fillPath(polygon);
    }
    if (style != kDrawFilled)
        strokePath(polygon, effectiveFrameColor());
}

void JuceDrawContext::platformDrawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style)
{
    const ClipScope scope(graphics_, clipOnPixels());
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
    outline.addRoundedRectangle(floatRect(rect).reduced(width / 2.0f), std::max(0.0f, corner - width / 2.0f));
    strokePath(outline, effectiveFrameColor());
}

void JuceDrawContext::platformDrawString(const std::string& text, const CRect& rect, CHoriTxtAlign align, bool)
{
    const ClipScope scope(graphics_, clipOnPixels());
    const CFontDesc* font = getFont();
    if (font == nullptr)
        return;
    graphics_.setColour(colourOf(effectiveFontColor()));
    graphics_.setFont(FontRegistry::instance().fontFor(*font));
    const juce::Justification justification = align == kLeftText    ? juce::Justification::centredLeft
                                              : align == kRightText ? juce::Justification::centredRight
                                                                    : juce::Justification::centred;
    graphics_.drawText(toJuceString(text), floatRect(rect), justification, false);
}

void JuceDrawContext::platformDrawPoint(const CPoint& point, const CColor& color)
{
    const ClipScope scope(graphics_, clipOnPixels());
    graphics_.setColour(colourOf(color));
    graphics_.fillRect(static_cast<int>(std::floor(point.x)), static_cast<int>(std::floor(point.y)), 1, 1);
}

void JuceDrawContext::platformDrawBitmap(const CBitmap& bitmap, const CRect& destination, const CPoint& offset,
                                         float alpha)
{
    const juce::Image& image = bitmap.pixels().image;
    const int sourceX = toPixel(offset.x);
    const int sourceY = toPixel(offset.y);
    const juce::Rectangle<int> target = pixelRect(destination.left, destination.top, destination.right, destination.bottom);
    // Unscaled: only as much of the picture as lies past the offset is drawn.
    const int width = std::min(target.getWidth(), image.getWidth() - sourceX);
    const int height = std::min(target.getHeight(), image.getHeight() - sourceY);
    if (width <= 0 || height <= 0 || sourceX < 0 || sourceY < 0)
        return;
    const ClipScope scope(graphics_, clipOnPixels());
    graphics_.setOpacity(alpha);
    graphics_.drawImage(image, target.getX(), target.getY(), width, height, sourceX, sourceY, width, height);
}

} // namespace Platform::Gui
