#pragma once

#include "platform/gui/CScrollbar.h"

#include <string>

namespace Tamber {

// Paints scrollbars with a skin look: a background rectangle filled and framed, and
// a scroller filled and framed, widened across the scroll direction, rounded on
// request. A part whose two colours are both transparent white is not drawn.
class ScrollbarDrawer : public VSTGUI::IScrollbarDrawer
{
public:
    /** Reads the class's scrollbar keys, each with the global key of the same name as default. */
    void loadProperties(const std::string& className);

    void drawScrollbarBackground(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, int32_t direction,
                                 VSTGUI::CScrollbar* bar) override;
    void drawScroller(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, int32_t direction,
                      VSTGUI::CScrollbar* bar) override;

    /** The rectangle the scroller is painted in, for the scroller's own rectangle. */
    VSTGUI::CRect scrollerPaintRect(const VSTGUI::CRect& scroller, int32_t direction) const;

    bool roundStyle = false;
    VSTGUI::CColor backgroundColor = VSTGUI::kTransparentCColor;
    VSTGUI::CColor frameColor = VSTGUI::kTransparentCColor;
    VSTGUI::CColor scrollerColor = VSTGUI::kTransparentCColor;
    int32_t scrollerExtraWidth = 0;
    VSTGUI::CColor scrollerFrameColor = VSTGUI::kTransparentCColor;
};

} // namespace Tamber
