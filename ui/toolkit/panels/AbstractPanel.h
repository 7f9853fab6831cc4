#pragma once

#include "platform/gui/CViewContainer.h"

#include <cstdint>

namespace Tamber {

// A plain panel: a container that may draw a rounded background with an outline,
// and that centres itself in the editor's frame when the frame shows it as its modal
// view.
class AbstractPanel : public VSTGUI::CViewContainer
{
public:
    /** A panel of size with no background (colour (255, 255, 255, 0), no bitmap). */
    explicit AbstractPanel(const VSTGUI::CRect& size);

    VANTOR_GUI_CLASS(AbstractPanel, CViewContainer)

    /** Square panels draw the plain background; rounded ones a filled and outlined rounded rectangle. */
    void drawBackgroundRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect) override;
    /** A panel that is its frame's modal view centres itself in the frame. */
    bool attached(VSTGUI::CView* parent) override;

    /** Places the panel in the middle of view (in view's coordinates), whole pixels, its size kept. */
    void centerIn(const VSTGUI::CView& view);

    void setBorderColor(const VSTGUI::CColor& color) noexcept { borderColor_ = color; }
    const VSTGUI::CColor& getBorderColor() const noexcept { return borderColor_; }
    /** 0 draws the plain container background; above 0 rounds the corners. */
    void setRadius(int32_t radius) noexcept { radius_ = radius; }
    int32_t getRadius() const noexcept { return radius_; }
    /** Width of the rounded outline; 0 draws none. */
    void setBorderWidth(int32_t width) noexcept { borderWidth_ = width; }
    int32_t getBorderWidth() const noexcept { return borderWidth_; }

protected:
    VSTGUI::CColor borderColor_ = VSTGUI::kTransparentCColor;
    int32_t radius_ = 0;
    int32_t borderWidth_ = 0;
};

} // namespace Tamber
