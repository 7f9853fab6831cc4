/*
 * Turns each backend drawing call into a record appended to a list, in call order. The calls share
 * one helper that captures the context's current state, then fill in the fields particular to
 * their shape. Fields a shape doesn't use keep their defaults, so a reader should look at the kind
 * first.
 */
#include "platform/gui/RecordingDrawContext.h"

#include "platform/gui/CGraphicsPath.h"

namespace Platform::Gui {

using namespace VSTGUI;

// Copies the state at the time of the call, so later changes to colours, line style or clip leave
// earlier records alone. The reference returned points into the vector and holds only until the
// next add, which may move the records.
RecordingDrawContext::Record& RecordingDrawContext::add(Record::Kind kind, const CRect& rect, CDrawStyle style)
{
    Record& record = records_.emplace_back();
    record.kind = kind;
    record.rect = rect;
    record.style = style;
    record.frameColor = effectiveFrameColor();
    record.fillColor = effectiveFillColor();
    record.fontColor = effectiveFontColor();
    record.lineWidth = getLineWidth();
    record.drawMode = getDrawMode();
    record.dashed = !getLineStyle().isSolid();
    record.clip = absoluteClip();
    return record;
}

void RecordingDrawContext::platformDrawLine(const CPoint& from, const CPoint& to, const CColor& color)
{
    // The colour handed to the backend replaces the one captured from the state. The ends go in as
    // given, start as left and top, end as right and bottom, without being sorted, so a line's
    // direction can be read back.
    add(Record::Kind::line, CRect(from.x, from.y, to.x, to.y)).frameColor = color;
}

void RecordingDrawContext::platformDrawRect(const CRect& rect, CDrawStyle style)
{
    add(Record::Kind::rect, rect, style);
}

void RecordingDrawContext::platformDrawEllipse(const CRect& rect, CDrawStyle style)
{
    add(Record::Kind::ellipse, rect, style);
}

void RecordingDrawContext::platformDrawArc(const CRect& rect, float startAngle, float sweep, CDrawStyle style)
{
    Record& record = add(Record::Kind::arc, rect, style);
    record.startAngle = startAngle;
    record.sweep = sweep;
}

void RecordingDrawContext::platformDrawPolygon(const std::vector<CPoint>& points, CDrawStyle style)
{
    // Starts from the first corner because an empty rectangle at the origin would pull (0, 0) into
    // the bounds. There must be at least one point.
    CRect bounds(points.front().x, points.front().y, points.front().x, points.front().y);
    for (const CPoint& point : points)
        bounds.unite(CRect(point.x, point.y, point.x, point.y));
    add(Record::Kind::polygon, bounds, style).points = points;
}

void RecordingDrawContext::platformDrawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style)
{
    add(Record::Kind::roundRect, rect, style).radius = radius;
}

// The unnamed last argument, the antialias flag, isn't recorded.
void RecordingDrawContext::platformDrawString(const std::string& text, const CRect& rect, CHoriTxtAlign align, bool)
{
    Record& record = add(Record::Kind::string, rect);
    record.text = text;
    record.align = align;
    // With no font set, the name stays empty and the size 0.
    if (const CFontDesc* font = getFont())
    {
        record.fontName = font->getName();
        record.fontSize = font->getSize();
    }
}

void RecordingDrawContext::platformDrawPoint(const CPoint& point, const CColor& color)
{
    // A point is kept as a unit square: (4, 7) becomes 4, 7, 5, 8.
    add(Record::Kind::point, CRect(point.x, point.y, point.x + 1.0, point.y + 1.0)).frameColor = color;
}

void RecordingDrawContext::platformDrawBitmap(const CBitmap&, const CRect& destination, const CPoint& offset,
                                              float alpha)
{
    // Which bitmap was drawn isn't kept, only where, from which offset and how opaque.
    Record& record = add(Record::Kind::bitmap, destination);
    record.bitmapOffset = offset;
    record.alpha = alpha;
}

void RecordingDrawContext::platformDrawPath(const CGraphicsPath& path, PathDrawMode mode)
{
    // Only the number of elements is kept, and the rectangle stays empty, so a test can't read a
    // path's position here.
    Record& record = add(Record::Kind::path, CRect());
    record.pathElements = static_cast<int>(path.getElements().size());
    record.pathMode = mode;
}

void RecordingDrawContext::platformFillGradient(const CGraphicsPath& path, const CGradient&, const CPoint& start,
                                                const CPoint& end, CCoord radius, bool evenOdd)
{
    Record& record = add(Record::Kind::gradient, CRect(start.x, start.y, end.x, end.y));
    record.pathElements = static_cast<int>(path.getElements().size());
    // The rule is stored as a path mode, so gradient and path records can be compared alike. The
    // gradient's own colours aren't recorded.
    record.pathMode = evenOdd ? kPathFilledEvenOdd : kPathFilled;
    record.radius = radius;
}

} // namespace Platform::Gui
