#pragma once

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CGraphicsTransform.h"
#include "platform/gui/CRect.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CBitmap;
class CGradient;
class CGraphicsPath;

/** Whether a shape is outlined with the frame colour, filled with the fill colour, or both. */
enum CDrawStyle : int32_t
{
    kDrawStroked = 0,
    kDrawFilled,
    kDrawFilledAndStroked,
};

/**
 * Aliased drawing is pixel-exact for axis-aligned lines and fills: their edges are
 * rounded to whole pixels. Anti-aliased drawing keeps fractional edges.
 */
enum CDrawMode : int32_t
{
    kAliasing = 0,
    kAntiAliasing = 1,
};

/** Horizontal placement of a string in its rectangle (it is always centred vertically). */
enum CHoriTxtAlign : int32_t
{
    kLeftText = 0,
    kCenterText,
    kRightText,
};

// How lines are stroked: solid, or dashed with on and off lengths in line widths.
struct CLineStyle
{
    enum LineCap : int32_t
    {
        kLineCapButt = 0,
        kLineCapRound,
        kLineCapSquare,
    };

    LineCap lineCap = kLineCapButt;
    /** Alternating on and off lengths, in multiples of the line width; empty is solid. */
    std::vector<CCoord> dashLengths;
    /** Where in the dash pattern the line starts, in line widths. */
    CCoord dashPhase = 0.0;

    bool isSolid() const noexcept { return dashLengths.empty(); }
    bool operator==(const CLineStyle&) const = default;
};

inline const CLineStyle kLineSolid{};
inline const CLineStyle kLineOnOffDash{CLineStyle::kLineCapButt, {1.0, 1.0}, 0.0};

// Where views draw: colours, line width and dash, font, clip, offset and opacity,
// and the drawing operations. Coordinates are those of the view being drawn; the
// offset (set by the containers) places them on the surface, and nothing is drawn
// outside the clip rectangle or the surface. Angles of arcs are degrees, 0 at twelve
// o'clock and growing counter-clockwise; an arc runs counter-clockwise from its start
// to its end angle (paths have their own angles, see CGraphicsPath). Pushed transforms
// map current coordinates before the offset places them; everything drawn goes
// through them. A backend (JUCE graphics, a recorder) does the actual drawing.
//
// Threads: the UI thread, one drawing pass at a time.
class CDrawContext
{
public:
    /** A context over a surface of the given size (its top-left corner is 0, 0). */
    explicit CDrawContext(const CRect& surface);
    virtual ~CDrawContext();

    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    const CRect& getSurfaceRect() const noexcept { return surface_; }

    // State -------------------------------------------------------------------------------

    void setFrameColor(const CColor& color) noexcept { frameColor_ = color; }
    const CColor& getFrameColor() const noexcept { return frameColor_; }
    void setFillColor(const CColor& color) noexcept { fillColor_ = color; }
    const CColor& getFillColor() const noexcept { return fillColor_; }
    void setFontColor(const CColor& color) noexcept { fontColor_ = color; }
    const CColor& getFontColor() const noexcept { return fontColor_; }
    void setLineWidth(CCoord width) noexcept { lineWidth_ = width; }
    CCoord getLineWidth() const noexcept { return lineWidth_; }
    void setLineStyle(const CLineStyle& style) { lineStyle_ = style; }
    const CLineStyle& getLineStyle() const noexcept { return lineStyle_; }
    void setDrawMode(CDrawMode mode) noexcept { drawMode_ = mode; }
    CDrawMode getDrawMode() const noexcept { return drawMode_; }
    /** The font of strings; a size other than 0 or a style other than -1 replaces the font's own. */
    void setFont(const CFontDesc* font, CCoord size = 0.0, int32_t style = -1);
    const CFontDesc* getFont() const noexcept { return font_.get(); }
    /** Opacity 0..1 multiplied into every colour and bitmap drawn. */
    void setGlobalAlpha(float alpha) noexcept;
    float getGlobalAlpha() const noexcept { return globalAlpha_; }
    /** Where the current coordinates' origin lies on the surface. */
    void setOffset(const CPoint& offset) noexcept { offset_ = offset; }
    const CPoint& getOffset() const noexcept { return offset_; }
    /** Limits drawing to clip (current coordinates). */
    void setClipRect(const CRect& clip);
    /** The current clip in current coordinates. */
    CRect& getClipRect(CRect& clip) const;
    /** Drawing reaches the whole surface again. */
    void resetClipRect() { clip_ = surface_; }

    /** Applies transform inside the current one (it maps points first); undone by popTransform. */
    void pushTransform(const CGraphicsTransform& transform);
    /** Undoes the last push; nothing when none is pushed. */
    void popTransform();
    /** The current transform of current coordinates (identity when nothing is pushed). */
    const CGraphicsTransform& getCurrentTransform() const noexcept { return transform_; }

    // A pushed transform for a scope: pushed at construction, popped at destruction.
    class Transform
    {
    public:
        Transform(CDrawContext& context, const CGraphicsTransform& transform) : context_(context)
        {
            context_.pushTransform(transform);
        }
        ~Transform() { context_.popTransform(); }
        Transform(const Transform&) = delete;
        Transform& operator=(const Transform&) = delete;

    private:
        CDrawContext& context_;
    };

    // Drawing --------------------------------------------------------------------------------

    /** A line in the frame colour, line width and style. */
    void drawLine(const CPoint& start, const CPoint& end);
    /** Moves the pen without drawing. */
    void moveTo(const CPoint& point) noexcept { pen_ = point; }
    /** A line from the pen to point; the pen moves there. */
    void lineTo(const CPoint& point);
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    /** The ellipse inside rect. */
    void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
    /** The arc of the ellipse inside rect from startAngle counter-clockwise to endAngle; filled is a pie. */
    void drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style = kDrawStroked);
    /** A closed polygon through the points. */
    void drawPolygon(const std::vector<CPoint>& points, CDrawStyle style = kDrawStroked);
    /** A rectangle with corners of the given radius. */
    void drawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style = kDrawStroked);
    /** UTF-8 text in the font and font colour, placed in rect and centred vertically. */
    void drawString(const std::string& text, const CRect& rect, CHoriTxtAlign align = kCenterText,
                    bool antialias = true);
    /** The width of UTF-8 text in the current font. */
    CCoord getStringWidth(const std::string& text);
    /** Sets one pixel. */
    void drawPoint(const CPoint& point, const CColor& color);
    /** The bitmap's part that starts at offset, unscaled, into destination, at alpha. */
    void drawBitmap(CBitmap* bitmap, const CRect& destination, const CPoint& offset = CPoint(), float alpha = 1.0f);

    // How a path is drawn.
    enum PathDrawMode : int32_t
    {
        kPathFilled = 0,
        kPathFilledEvenOdd,
        kPathStroked,
    };
    /** The path stroked in the frame colour, line width and style, or filled with the fill colour. */
    void drawGraphicsPath(const CGraphicsPath& path, PathDrawMode mode = kPathFilled);
    /** The path filled with gradient along the line from start to end. */
    void fillLinearGradient(const CGraphicsPath& path, const CGradient& gradient, const CPoint& start,
                            const CPoint& end, bool evenOdd = false);
    /** The path filled with gradient in circles of radius around centre. */
    void fillRadialGradient(const CGraphicsPath& path, const CGradient& gradient, const CPoint& centre, CCoord radius,
                            bool evenOdd = false);
    /**
     * Box-blurs everything drawn on the surface so far: a moving average over
     * 2 × radius + 1 pixels across, then down (outside the surface counts as
     * transparent). False when the surface cannot be read back (a window) or the
     * radius is below 1.
     */
    bool blurSurface(int32_t radius);

protected:
    // The backend's operations, in surface coordinates. Colours already carry the
    // global alpha; the clip is absoluteClip().

    virtual void platformDrawLine(const CPoint& from, const CPoint& to, const CColor& color) = 0;
    virtual void platformDrawRect(const CRect& rect, CDrawStyle style) = 0;
    virtual void platformDrawEllipse(const CRect& rect, CDrawStyle style) = 0;
    virtual void platformDrawArc(const CRect& rect, float startAngle, float sweep, CDrawStyle style) = 0;
    virtual void platformDrawPolygon(const std::vector<CPoint>& points, CDrawStyle style) = 0;
    virtual void platformDrawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style) = 0;
    virtual void platformDrawString(const std::string& text, const CRect& rect, CHoriTxtAlign align,
                                    bool antialias) = 0;
    virtual void platformDrawPoint(const CPoint& point, const CColor& color) = 0;
    virtual void platformDrawBitmap(const CBitmap& bitmap, const CRect& destination, const CPoint& offset,
                                    float alpha) = 0;
    /** The path (current coordinates moved by the offset) under the surface transform. */
    virtual void platformDrawPath(const CGraphicsPath& path, PathDrawMode mode) = 0;
    /** Linear when radius is below 0 (from start to end), else radial around start. */
    virtual void platformFillGradient(const CGraphicsPath& path, const CGradient& gradient, const CPoint& start,
                                      const CPoint& end, CCoord radius, bool evenOdd) = 0;
    /** The backend's blur of its surface; false when it cannot. */
    virtual bool platformBlurSurface(int32_t radius)
    {
        (void)radius;
        return false;
    }
    /** Measures with the font registry; both backends measure alike. */
    virtual CCoord platformStringWidth(const std::string& text);

    /** The clip in surface coordinates, inside the surface. */
    const CRect& absoluteClip() const noexcept { return clip_; }
    /** The colours with the global alpha applied. */
    CColor effectiveFrameColor() const noexcept { return withGlobalAlpha(frameColor_); }
    CColor effectiveFillColor() const noexcept { return withGlobalAlpha(fillColor_); }
    CColor effectiveFontColor() const noexcept { return withGlobalAlpha(fontColor_); }
    CColor withGlobalAlpha(CColor color) const noexcept;
    /** The map from surface coordinates as the operations get them to where they land. */
    CGraphicsTransform surfaceTransform() const noexcept;
    /** True when nothing drawn now could show (empty clip, no opacity). */
    bool drawsNothing() const noexcept { return clip_.isEmpty() || globalAlpha_ <= 0.0f; }

private:
    CRect toSurface(const CRect& rect) const noexcept { return CRect(rect).offset(offset_); }
    CPoint toSurface(const CPoint& point) const noexcept { return point + offset_; }

    CRect surface_;
    CRect clip_;
    CPoint offset_;
    CPoint pen_;
    CColor frameColor_ = kBlackCColor;
    CColor fillColor_ = kWhiteCColor;
    CColor fontColor_ = kWhiteCColor;
    CCoord lineWidth_ = 1.0;
    CLineStyle lineStyle_;
    CDrawMode drawMode_ = kAliasing;
    SharedPointer<CFontDesc> font_;
    float globalAlpha_ = 1.0f;
    CGraphicsTransform transform_;
    std::vector<CGraphicsTransform> pushed_;
};

} // namespace VSTGUI
