#pragma once

#include "ui/toolkit/layout/ILayoutStrategy.h"

#include <cstdint>

namespace Tamber {

// A grid of equal cells filled left to right, top to bottom: each new child is
// centred (keeping its size) in the cell under the cursor, which then moves on.
// Rows never wrap: children beyond the last row go into further rows below the grid.
// Removing children gives no cell back.
class GridLayoutStrategy : public ILayoutStrategy
{
public:
    /** A 2 x 2 grid whose cells are half the container's width and height. */
    explicit GridLayoutStrategy(VSTGUI::CViewContainer* container);

    /** Centres view in the cursor's cell and moves the cursor on. */
    void placeView(VSTGUI::CView* view) override;
    /** Nothing to place again. */
    bool relayout(VSTGUI::CView* view) override
    {
        (void)view;
        return true;
    }
    bool hasLayout() const override { return true; }
    /** The rectangle of a cell, its margins taken off. */
    virtual VSTGUI::CRect getCellRect(int32_t column, int32_t row) const;

    /** Columns and rows (each at least 1): the cell size divides the container's size less the spaces. */
    void setGrid(int32_t columns, int32_t rows);
    void setMargins(double left, double top, double right, double bottom);
    /** Gaps between cells; set them before setGrid, which uses them. */
    void setSpacing(double horizontal, double vertical);
    /** Where cell (0, 0)'s corner lies in the container. */
    void setOffset(double x, double y);
    /** Sets each dimension that is not 0. */
    void setCellSize(double width, double height);
    void setCursor(int32_t column, int32_t row);
    /** Moves the cursor one cell on without placing anything. */
    void skipCell();
    /** Moves the cursor by columns and rows, carrying columns over into rows. */
    void moveBy(int32_t columns, int32_t rows);

    int32_t getCursorColumn() const noexcept { return column_; }
    int32_t getCursorRow() const noexcept { return row_; }
    double getCellWidth() const noexcept { return cellWidth_; }
    double getCellHeight() const noexcept { return cellHeight_; }

private:
    double cellWidth_;
    double cellHeight_;
    int32_t columns_ = 2;
    int32_t rows_ = 2;
    int32_t column_ = 0;
    int32_t row_ = 0;
    double marginLeft_ = 0.0;
    double marginTop_ = 0.0;
    double marginRight_ = 0.0;
    double marginBottom_ = 0.0;
    double horizontalSpace_ = 0.0;
    double verticalSpace_ = 0.0;
    double offsetX_ = 0.0;
    double offsetY_ = 0.0;
};

} // namespace Tamber
