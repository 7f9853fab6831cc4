#pragma once

#include "ui/toolkit/scrolling/IScrollingBoxesListDisplayer.h"
#include "ui/toolkit/scrolling/ScrollbarDrawer.h"

#include <string>

namespace Tamber {

// A box list with a skin: "scrollbarWidth", "horizontalSpace", "verticalSpace",
// "backgroundColor", "borderColor" (any colour but transparent white draws a frame)
// and the scrollbar look of its class.
class ScrollingBoxesListDisplayer : public IScrollingBoxesListDisplayer, public ScrollbarDrawer
{
public:
    /** className may be null (no skin class: the defaults). */
    ScrollingBoxesListDisplayer(const char* className, const VSTGUI::CRect& size, int32_t columns,
                                IAbstractDataSource* source);

    /** Reads the class's keys. */
    void loadProperties(const char* className);
};

} // namespace Tamber
