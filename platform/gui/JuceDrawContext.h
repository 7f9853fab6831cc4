#pragma once

#include "platform/gui/CDrawContext.h"

#include <juce_graphics/juce_graphics.h>

namespace Platform::Gui {

// A draw context over JUCE graphics: a window's paint call or an offscreen image.
// Aliased axis-aligned lines and fills land on whole pixels; everything else is
// anti-aliased by JUCE's renderer. Strokes of rectangles, ellipses and arcs stay
// inside their rectangle.
class JuceDrawContext final : public VSTGUI::CDrawContext
{
public:
    /** Draws through graphics onto a surface of the given size. */
    JuceDrawContext(juce::Graphics& graphics, const VSTGUI::CRect& surface);

    /** The picture graphics draws into, when it can be read back (offscreen); enables the blur. */
    void setSurfaceImage(juce::Image* image) noexcept { image_ = image; }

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
    void platformFillGradient(const VSTGUI::CGraphicsPath& path, const VSTGUI::CGradient& gradient,
                              const VSTGUI::CPoint& start, const VSTGUI::CPoint& end, VSTGUI::CCoord radius,
                              bool evenOdd) override;
    bool platformBlurSurface(int32_t radius) override;

private:
    /** The clip on whole pixels. */
    juce::Rectangle<int> clipOnPixels() const noexcept;
    void strokePath(const juce::Path& path, const VSTGUI::CColor& color);
    bool drawsAliasedLines() const noexcept;

    /** The path on the surface (moved by the offset; the surface transform is the scope's). */
    juce::Path toJucePath(const VSTGUI::CGraphicsPath& path) const;

    juce::Graphics& graphics_;
    juce::Image* image_ = nullptr;
};

} // namespace Platform::Gui
