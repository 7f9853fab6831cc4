#pragma once

#include "platform/gui/CDrawContext.h"

#include <string>
#include <vector>

namespace Platform::Gui {

// A draw context that draws nothing and records every operation that reached its
// backend, in surface coordinates with the state in effect (colours with the global
// alpha applied, line width, mode, clip). Tests of drawing code read the records
// instead of pixels.
class RecordingDrawContext final : public VSTGUI::CDrawContext
{
public:
    /** One operation as the backend received it. */
    struct Record
    {
        enum class Kind
        {
            line,
            rect,
            ellipse,
            arc,
            polygon,
            roundRect,
            string,
            point,
            bitmap,
            path,
            gradient,
        };

        Kind kind = Kind::line;
        VSTGUI::CRect rect;                 // the shape's rectangle; a line's or point's ends as a rectangle
        std::vector<VSTGUI::CPoint> points; // a polygon's corners
        VSTGUI::CDrawStyle style = VSTGUI::kDrawStroked;
        VSTGUI::CColor frameColor;
        VSTGUI::CColor fillColor;
        VSTGUI::CColor fontColor;
        VSTGUI::CCoord lineWidth = 1.0;
        VSTGUI::CDrawMode drawMode = VSTGUI::kAliasing;
        bool dashed = false;
        float startAngle = 0.0f; // arcs: start and counter-clockwise sweep in degrees
        float sweep = 0.0f;
        VSTGUI::CCoord radius = 0.0;
        std::string text;
        VSTGUI::CHoriTxtAlign align = VSTGUI::kCenterText;
        std::string fontName;
        VSTGUI::CCoord fontSize = 0.0;
        VSTGUI::CPoint bitmapOffset;
        float alpha = 1.0f; // a bitmap's opacity, the global alpha included
        VSTGUI::CRect clip;
        int pathElements = 0; // paths and gradient fills: the path's element count
        VSTGUI::CDrawContext::PathDrawMode pathMode = VSTGUI::CDrawContext::kPathFilled;
    };

    explicit RecordingDrawContext(const VSTGUI::CRect& surface) : CDrawContext(surface) {}

    const std::vector<Record>& records() const noexcept { return records_; }
    void clear() noexcept { records_.clear(); }

protected:
    void platformDrawLine(const VSTGUI::CPoint& from, const VSTGUI::CPoint& to, const VSTGUI::CColor& color) override;
    void platformDrawRect(const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style) override;
    void platformDrawEllipse(const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style) override;
    void platformDrawArc(const VSTGUI::CRect& rect, float startAngle, float sweep, VSTGUI::CDrawStyle style) override;
    void platformDrawPolygon(const std::vector<VSTGUI::CPoint>& points, VSTGUI::CDrawStyle style) override;
    void platformDrawRoundRect(const VSTGUI::CRect& rect, VSTGUI::CCoord radius, VSTGUI::CDrawStyle style) override;
    void platformDrawString(const std::string& text, const VSTGUI::CRect& rect, VSTGUI::CHoriTxtAlign align,
                            bool antialias) override;
    void platformDrawPoint(const VSTGUI::CPoint& point, const VSTGUI::CColor& color) override;
    void platformDrawBitmap(const VSTGUI::CBitmap& bitmap, const VSTGUI::CRect& destination,
                            const VSTGUI::CPoint& offset, float alpha) override;
    void platformDrawPath(const VSTGUI::CGraphicsPath& path, PathDrawMode mode) override;
    /** Recorded with the gradient line's ends (or the centre and radius point) as the rectangle. */
    void platformFillGradient(const VSTGUI::CGraphicsPath& path, const VSTGUI::CGradient& gradient,
                              const VSTGUI::CPoint& start, const VSTGUI::CPoint& end, VSTGUI::CCoord radius,
                              bool evenOdd) override;

private:
    Record& add(Record::Kind kind, const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style = VSTGUI::kDrawStroked);

    std::vector<Record> records_;
};

} // namespace Platform::Gui
