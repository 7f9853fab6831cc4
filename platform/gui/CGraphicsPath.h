#pragma once

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CPoint.h"
#include "platform/gui/CRect.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CFontDesc;

// A path of subpaths made of lines, arcs and Bézier curves, kept as its elements and
// drawn by the draw context (stroked, or filled by the non-zero or the even-odd rule,
// or with a gradient). Angles of arcs are degrees, 0 on the positive x axis, growing
// clockwise on the screen (y grows downwards) as rotations do. Reference counted.
class CGraphicsPath : public CBaseObject
{
public:
    struct Element
    {
        enum Kind : int32_t
        {
            kBeginSubpath = 0,
            kLine,
            kQuadCurve,
            kBezierCurve,
            kArc,
            kEllipse,
            kRect,
            kRoundRect,
            kClose,
        };
        Kind kind = kBeginSubpath;
        /** The end point; the control points of curves. */
        CPoint point;
        CPoint control1;
        CPoint control2;
        /** The rectangle of rectangles, ellipses and arcs. */
        CRect rect;
        double radius = 0.0;
        double startAngle = 0.0;
        double endAngle = 0.0;
        bool clockwise = true;
    };

    VANTOR_GUI_CLASS(CGraphicsPath, CBaseObject)

    void beginSubpath(const CPoint& start);
    /** A line from the current point (or a new subpath at point when there is none). */
    void addLine(const CPoint& to);
    void addQuadCurve(const CPoint& control, const CPoint& end);
    void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
    /**
     * The arc of the ellipse inside rect from startAngle to endAngle, joined to the
     * current point by a line. Clockwise travels towards growing angles, otherwise
     * towards falling ones; the arc never turns more than once.
     */
    void addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise);
    /** Closed subpaths of their own. */
    void addEllipse(const CRect& rect);
    void addRect(const CRect& rect);
    void addRoundRect(const CRect& rect, double radius);
    void closeSubpath();
    /**
     * The outlines of text's glyphs in font, the text's top-left corner at the origin;
     * false (nothing added) when the font gives no outlines.
     */
    bool addText(const CFontDesc& font, const std::string& text);

    const std::vector<Element>& getElements() const noexcept { return elements_; }
    bool isEmpty() const noexcept { return elements_.empty(); }

private:
    std::vector<Element> elements_;
    bool open_ = false;
};

} // namespace VSTGUI
