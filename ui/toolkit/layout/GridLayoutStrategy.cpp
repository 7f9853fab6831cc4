#include "ui/toolkit/layout/GridLayoutStrategy.h"

#include "platform/gui/CViewContainer.h"
#include "ui/toolkit/layout/LayoutGeometry.h"

#include <cmath>

namespace Tamber {

using namespace VSTGUI;

GridLayoutStrategy::GridLayoutStrategy(CViewContainer* container)
    : ILayoutStrategy(container), cellWidth_(std::trunc(container->getWidth() / 2.0)),
      cellHeight_(std::trunc(container->getHeight() / 2.0))
{
}

void GridLayoutStrategy::placeView(CView* view)
{
    if (!enabled_ || view == nullptr)
        return;
    applyRect(view, centredIn(view->getViewSize(), getCellRect(column_, row_)));
    skipCell();
}

CRect GridLayoutStrategy::getCellRect(int32_t column, int32_t row) const
{
    const double left = (cellWidth_ + horizontalSpace_) * column + offsetX_;
    const double top = (cellHeight_ + verticalSpace_) * row + offsetY_;
    return CRect(left + marginLeft_, top + marginTop_, left + cellWidth_ - marginRight_,
                 top + cellHeight_ - marginBottom_);
}

void GridLayoutStrategy::setGrid(int32_t columns, int32_t rows)
{
    if (columns < 1 || rows < 1)
        return;
    columns_ = columns;
    rows_ = rows;
    column_ = 0;
    row_ = 0;
    cellWidth_ = std::trunc((container_->getWidth() - (columns - 1) * horizontalSpace_) / columns);
    cellHeight_ = std::trunc((container_->getHeight() - (rows - 1) * verticalSpace_) / rows);
}

void GridLayoutStrategy::setMargins(double left, double top, double right, double bottom)
{
    marginLeft_ = left;
    marginTop_ = top;
    marginRight_ = right;
    marginBottom_ = bottom;
}

void GridLayoutStrategy::setSpacing(double horizontal, double vertical)
{
    horizontalSpace_ = horizontal;
    verticalSpace_ = vertical;
}

void GridLayoutStrategy::setOffset(double x, double y)
{
    offsetX_ = x;
    offsetY_ = y;
}

void GridLayoutStrategy::setCellSize(double width, double height)
{
    if (width != 0.0)
        cellWidth_ = width;
    if (height != 0.0)
        cellHeight_ = height;
}

void GridLayoutStrategy::setCursor(int32_t column, int32_t row)
{
    column_ = column;
    row_ = row;
}

void GridLayoutStrategy::skipCell()
{
    if (++column_ == columns_)
    {
        column_ = 0;
        ++row_;
    }
}

void GridLayoutStrategy::moveBy(int32_t columns, int32_t rows)
{
    const int32_t column = column_ + columns;
    column_ = column % columns_;
    row_ = (row_ + rows) % rows_ + column / columns_;
}

} // namespace Tamber
