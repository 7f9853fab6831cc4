/*
 * Turns drawing calls in current coordinates into backend calls in surface coordinates. The shape
 * operations leave early when nothing could show, normalise their rectangle, add the offset and
 * hand the result to a platform hook. Paths are the exception: they are passed on unmoved, and the
 * backend places them. Pushed transforms are not applied here either; a backend obtains them in
 * surface terms from surfaceTransform().
 */
#include "platform/gui/CDrawContext.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CGradient.h"
#include "platform/gui/CGraphicsPath.h"
#include "platform/gui/FontRegistry.h"

#include <cmath>

namespace VSTGUI {

CDrawContext::CDrawContext(const CRect& surface) : surface_(surface), clip_(surface), font_(new CFontDesc(), true) {}

CDrawContext::~CDrawContext() = default;

void CDrawContext::setFont(const CFontDesc* font, CCoord size, int32_t style)
{
    if (font == nullptr)
        return;
    if (size == 0.0 && style == -1)
    {
        // With neither size nor style overridden, the context refers to the caller's own font
        // object, so later changes to that object show here. Any override builds a separate
        // description instead.
        font_ = SharedPointer<CFontDesc>(const_cast<CFontDesc*>(font));
        return;
    }
    font_ = SharedPointer<CFontDesc>(
        new CFontDesc(font->getName(), size != 0.0 ? size : font->getSize(), style != -1 ? style : font->getStyle()),
        true);
}

void CDrawContext::setGlobalAlpha(float alpha) noexcept
{
    globalAlpha_ = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
}

void CDrawContext::setClipRect(const CRect& clip)
{
    // The clip is stored in surface coordinates, so a later setOffset does not move it. With
    // offset (10, 20) on a 40 x 100 surface, a clip of (0, 0, 50, 50) becomes (10, 20, 60, 70) and
    // is cut to (10, 20, 40, 70); getClipRect then returns (0, 0, 30, 50).
    clip_ = toSurface(clip);
    clip_.normalize();
    clip_.bound(surface_);
}

CRect& CDrawContext::getClipRect(CRect& clip) const
{
    clip = clip_;
    clip.offset(-offset_.x, -offset_.y);
    return clip;
}

CColor CDrawContext::withGlobalAlpha(CColor color) const noexcept
{
    // An alpha of 200 at a global alpha of 0.5 becomes 100.
    color.alpha = static_cast<uint8_t>(std::lround(color.alpha * globalAlpha_));
    return color;
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end)
{
    pen_ = end;
    if (drawsNothing() || lineWidth_ <= 0.0)
        return;
    platformDrawLine(toSurface(start), toSurface(end), effectiveFrameColor());
}

void CDrawContext::lineTo(const CPoint& point)
{
    drawLine(pen_, point);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style)
{
    if (!drawsNothing())
        platformDrawRect(toSurface(CRect(rect).normalize()), style);
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style)
{
    if (!drawsNothing())
        platformDrawEllipse(toSurface(CRect(rect).normalize()), style);
}

void CDrawContext::drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style)
{
    if (drawsNothing() || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    const float span = endAngle - startAngle;
    // fmod keeps the sign of the span, so a negative remainder is raised by 360. From 350 to 10
    // the span is -340 and the sweep 20; from 0 to 360 the remainder is 0 and the sweep becomes
    // 360 below.
    float sweep = std::fmod(span, 360.0f);
    if (sweep < 0.0f)
        sweep += 360.0f;
    // A whole turn given as such is a whole turn, not nothing.
    if (sweep == 0.0f && span != 0.0f)
        sweep = 360.0f;
    if (sweep == 0.0f)
        return;
    platformDrawArc(toSurface(CRect(rect).normalize()), startAngle, sweep, style);
}

void CDrawContext::drawPolygon(const std::vector<CPoint>& points, CDrawStyle style)
{
    if (drawsNothing() || points.size() < 2)
        return;
    std::vector<CPoint> onSurface;
    onSurface.reserve(points.size());
    for (const CPoint& point : points)
        onSurface.push_back(toSurface(point));
    platformDrawPolygon(onSurface, style);
}

void CDrawContext::drawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style)
{
    // A negative radius is drawn as square corners.
    if (!drawsNothing())
        platformDrawRoundRect(toSurface(CRect(rect).normalize()), radius < 0.0 ? 0.0 : radius, style);
}

void CDrawContext::drawString(const std::string& text, const CRect& rect, CHoriTxtAlign align, bool antialias)
{
    if (!drawsNothing() && !text.empty())
        platformDrawString(text, toSurface(CRect(rect).normalize()), align, antialias);
}

CCoord CDrawContext::getStringWidth(const std::string& text)
{
    return text.empty() ? 0.0 : platformStringWidth(text);
}

CCoord CDrawContext::platformStringWidth(const std::string& text)
{
    return Platform::Gui::FontRegistry::instance().stringWidth(*font_, text);
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& color)
{
    if (!drawsNothing())
        platformDrawPoint(toSurface(point), withGlobalAlpha(color));
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& destination, const CPoint& offset, float alpha)
{
    if (bitmap == nullptr || !bitmap->isLoaded() || drawsNothing())
        return;
    alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    platformDrawBitmap(*bitmap, toSurface(CRect(destination).normalize()), offset, alpha * globalAlpha_);
}

void CDrawContext::pushTransform(const CGraphicsTransform& transform)
{
    pushed_.push_back(transform_);
    // The new transform maps a point first and the older ones map the result, so nested pushes
    // compose from the inside out.
    transform_ = transform_.after(transform);
}

void CDrawContext::popTransform()
{
    if (pushed_.empty())
        return;
    // The saved copy is restored rather than an inverse applied, so even a transform that cannot
    // be inverted is undone exactly.
    transform_ = pushed_.back();
    pushed_.pop_back();
}

CGraphicsTransform CDrawContext::surfaceTransform() const noexcept
{
    if (transform_.isIdentity())
        return transform_;
    // Transforms are defined around the current origin, but the operations receive points already
    // moved by the offset. The offset is therefore taken off, the transform applied and the offset
    // put back: with offset (10, 0) and a scale of 2, surface x 15 becomes 5, then 10, then 20.
    return CGraphicsTransform::translation(offset_.x, offset_.y)
        .after(transform_)
        .after(CGraphicsTransform::translation(-offset_.x, -offset_.y));
}

void CDrawContext::drawGraphicsPath(const CGraphicsPath& path, PathDrawMode mode)
{
    if (drawsNothing() || path.isEmpty())
        return;
    if (mode == kPathStroked && lineWidth_ <= 0.0)
        return;
    platformDrawPath(path, mode);
}

void CDrawContext::fillLinearGradient(const CGraphicsPath& path, const CGradient& gradient, const CPoint& start,
                                      const CPoint& end, bool evenOdd)
{
    // The radius of -1 tells the backend that the gradient is linear.
    if (!drawsNothing() && !path.isEmpty() && !gradient.getColorStops().empty())
        platformFillGradient(path, gradient, toSurface(start), toSurface(end), -1.0, evenOdd);
}

void CDrawContext::fillRadialGradient(const CGraphicsPath& path, const CGradient& gradient, const CPoint& centre,
                                      CCoord radius, bool evenOdd)
{
    // Written as a negation so that a NaN radius is refused too. A negative one must not get
    // through, because the backend would take it for a linear gradient.
    if (drawsNothing() || path.isEmpty() || gradient.getColorStops().empty() || !(radius >= 0.0))
        return;
    // The end point lies one radius to the right of the centre.
    platformFillGradient(path, gradient, toSurface(centre), toSurface(centre + CPoint(radius, 0.0)), radius, evenOdd);
}

bool CDrawContext::blurSurface(int32_t radius)
{
    return radius >= 1 && platformBlurSurface(radius);
}

} // namespace VSTGUI
