/*
 * Builds a box list whose scrollbars, spacing and colours come from a skin class. The list is its
 * own scrollbar drawer, so the scrollbar look is loaded before the bars are handed this object.
 */
#include "ui/toolkit/scrolling/ScrollingBoxesListDisplayer.h"

#include "ui/toolkit/skin/GuiProperties.h"

namespace Tamber {

namespace {

VSTGUI::CCoord scrollbarWidthOf(const char* className)
{
    return className == nullptr ? 10 : GuiProperties::getInt(className, "scrollbarWidth", 10);
}

} // namespace

ScrollingBoxesListDisplayer::ScrollingBoxesListDisplayer(const char* className, const VSTGUI::CRect& size,
                                                         int32_t columns, IAbstractDataSource* source)
    : IScrollingBoxesListDisplayer(size, columns, scrollbarWidthOf(className), source)
{
    // The qualified name is needed because this class's own loadProperties() hides the base's. An
    // empty class name leaves the global keys as fallbacks.
    ScrollbarDrawer::loadProperties(className != nullptr ? className : "");
    if (vsb_ != nullptr)
        vsb_->setDrawer(this);
    if (hsb_ != nullptr)
        hsb_->setDrawer(this);
    loadProperties(className);
}

void ScrollingBoxesListDisplayer::loadProperties(const char* className)
{
    if (className == nullptr)
        return;
    setSpacing(GuiProperties::getInt(className, "horizontalSpace", 0),
               GuiProperties::getInt(className, "verticalSpace", 0));
    setBackgroundColor(GuiProperties::getColor(className, "backgroundColor", VSTGUI::kTransparentCColor));
    const VSTGUI::CColor border = GuiProperties::getColor(className, "borderColor", VSTGUI::kTransparentCColor);
    setFrameColor(border);
    // The base constructor switches the frame off; a visible border colour switches it back on.
    if (!(border == VSTGUI::kTransparentCColor))
        setStyle(getStyle() & ~kDontDrawFrame);
}

} // namespace Tamber
