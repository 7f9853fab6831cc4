#include "platform/gui/CGraphicsPath.h"

#include "platform/gui/CFontDesc.h"
#include "platform/gui/FontRegistry.h"
#include "platform/gui/JuceText.h"

#include <juce_graphics/juce_graphics.h>

namespace VSTGUI {

namespace {

CGraphicsPath::Element elementOf(CGraphicsPath::Element::Kind kind, const CPoint& point = CPoint())
{
    CGraphicsPath::Element element;
    element.kind = kind;
    element.point = point;
    return element;
}

CPoint pointOf(float x, float y)
{
    return CPoint(static_cast<CCoord>(x), static_cast<CCoord>(y));
}

} // namespace

void CGraphicsPath::beginSubpath(const CPoint& start)
{
    elements_.push_back(elementOf(Element::kBeginSubpath, start));
    open_ = true;
}

void CGraphicsPath::addLine(const CPoint& to)
{
    if (!open_)
    {
        beginSubpath(to);
        return;
    }
    elements_.push_back(elementOf(Element::kLine, to));
}

void CGraphicsPath::addQuadCurve(const CPoint& control, const CPoint& end)
{
    if (!open_)
        beginSubpath(control);
    Element element = elementOf(Element::kQuadCurve, end);
    element.control1 = control;
    elements_.push_back(element);
}

void CGraphicsPath::addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end)
{
    if (!open_)
        beginSubpath(control1);
    Element element = elementOf(Element::kBezierCurve, end);
    element.control1 = control1;
    element.control2 = control2;
    elements_.push_back(element);
}

void CGraphicsPath::addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise)
{
    Element element = elementOf(Element::kArc);
    element.rect = CRect(rect).normalize();
    element.startAngle = startAngle;
    element.endAngle = endAngle;
    element.clockwise = clockwise;
    elements_.push_back(element);
    open_ = true;
}

void CGraphicsPath::addEllipse(const CRect& rect)
{
    Element element = elementOf(Element::kEllipse);
    element.rect = CRect(rect).normalize();
    elements_.push_back(element);
    open_ = false;
}

void CGraphicsPath::addRect(const CRect& rect)
{
    Element element = elementOf(Element::kRect);
    element.rect = CRect(rect).normalize();
    elements_.push_back(element);
    open_ = false;
}

void CGraphicsPath::addRoundRect(const CRect& rect, double radius)
{
    Element element = elementOf(Element::kRoundRect);
    element.rect = CRect(rect).normalize();
    element.radius = radius < 0.0 ? 0.0 : radius;
    elements_.push_back(element);
    open_ = false;
}

void CGraphicsPath::closeSubpath()
{
    if (!open_)
        return;
    elements_.push_back(elementOf(Element::kClose));
    open_ = false;
}

bool CGraphicsPath::addText(const CFontDesc& font, const std::string& text)
{
    const juce::Font face = Platform::Gui::FontRegistry::instance().fontFor(font);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(face, Platform::Gui::toJuceString(text), 0.0f, face.getAscent());
    juce::Path outline;
    glyphs.createPath(outline);
    if (outline.isEmpty())
        return false;
    for (juce::Path::Iterator it(outline); it.next();)
    {
        switch (it.elementType)
        {
        case juce::Path::Iterator::startNewSubPath: beginSubpath(pointOf(it.x1, it.y1)); break;
        case juce::Path::Iterator::lineTo: addLine(pointOf(it.x1, it.y1)); break;
        case juce::Path::Iterator::quadraticTo: addQuadCurve(pointOf(it.x1, it.y1), pointOf(it.x2, it.y2)); break;
        case juce::Path::Iterator::cubicTo:
            addBezierCurve(pointOf(it.x1, it.y1), pointOf(it.x2, it.y2), pointOf(it.x3, it.y3));
            break;
        case juce::Path::Iterator::closePath: closeSubpath(); break;
        }
    }
    return true;
}

} // namespace VSTGUI
