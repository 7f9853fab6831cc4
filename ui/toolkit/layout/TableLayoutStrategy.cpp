#include "ui/toolkit/layout/TableLayoutStrategy.h"

#include "platform/gui/CView.h"
#include "ui/toolkit/layout/LayoutGeometry.h"
#include "ui/toolkit/skin/GuiProperties.h"

namespace Tamber {

using namespace VSTGUI;

void TableLayoutStrategy::placeView(CView* view)
{
    if (!enabled_ || view == nullptr)
        return;
    const CCoord width = view->getWidth();
    const CCoord height = view->getHeight();
    if (width > cell_.getWidth() || fitToEachView_)
        cell_.right = cell_.left + width;
    if (height > cell_.getHeight() || fitToEachView_)
        cell_.bottom = cell_.top + height;
    if (minWidth_ > cell_.getWidth())
        cell_.right = cell_.left + minWidth_;
    if (minHeight_ > cell_.getHeight())
        cell_.bottom = cell_.top + minHeight_;
    applyRect(view, centredIn(view->getViewSize(), cell_));

    if (advanceRight_)
        nextColumn();
    else if (advanceDown_)
        nextRow(0.0);
}

void TableLayoutStrategy::reset(double x)
{
    cell_ = CRect(x, 0.0, 0.0, 0.0);
}

void TableLayoutStrategy::setMinWidth(double width)
{
    minWidth_ = width;
    if (width > cell_.getWidth())
        cell_.right = cell_.left + width;
}

void TableLayoutStrategy::setMinHeight(double height)
{
    minHeight_ = height;
    if (height > cell_.getHeight())
        cell_.bottom = cell_.top + height;
}

void TableLayoutStrategy::nextColumn()
{
    cell_.offset(cell_.getWidth() + horizontalSpacing_, 0.0);
}

void TableLayoutStrategy::nextRow(double dx)
{
    cell_.offset(dx, cell_.getHeight() + verticalSpacing_);
    takeMinimumSize();
}

void TableLayoutStrategy::moveTo(const CPoint& point, double horizontalSpacing)
{
    cell_.moveTo(point);
    takeMinimumSize();
    horizontalSpacing_ = horizontalSpacing;
}

void TableLayoutStrategy::takeMinimumSize()
{
    cell_.right = cell_.left + minWidth_;
    cell_.bottom = cell_.top + minHeight_;
}

void TableLayoutStrategy::loadProperties(const std::string& name, double xOffset)
{
    const std::string className = name_.empty() ? name : name_ + "." + name;
    const CPoint position = GuiProperties::getPoint(className, "position", CPoint());
    cell_.moveTo(position.x + xOffset, position.y);
    horizontalSpacing_ = GuiProperties::getInt(className, "hspace", 0);
    fitToEachView_ = !GuiProperties::getBool(className, "expandCells", false);
    minWidth_ = GuiProperties::getInt(className, "minWidth", 0);
    minHeight_ = GuiProperties::getInt(className, "minHeight", 0);
    takeMinimumSize();
}

} // namespace Tamber
