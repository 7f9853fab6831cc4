#pragma once

#include "ui/toolkit/layout/ILayoutStrategy.h"

#include <string>

namespace Tamber {

// A moving cell: it grows to hold each new child (or takes the child's size), the
// child is centred in it, and then the cell steps right (or down, back to its minimum
// size), or stays.
class TableLayoutStrategy : public ILayoutStrategy
{
public:
    explicit TableLayoutStrategy(VSTGUI::CViewContainer* container) : ILayoutStrategy(container) {}

    /** Centres view in the cell (grown to hold it) and steps the cell on. */
    void placeView(VSTGUI::CView* view) override;
    /** Nothing to place again. */
    bool relayout(VSTGUI::CView* view) override
    {
        (void)view;
        return true;
    }
    bool hasLayout() const override { return true; }

    /** An empty cell at x, top 0. */
    void reset(double x);
    /** The least cell width; a narrower cell widens now. */
    void setMinWidth(double width);
    /** The least cell height; a lower cell grows now. */
    void setMinHeight(double height);
    /** The cell steps right by its width and the horizontal spacing. */
    void nextColumn();
    /** The cell steps down by its height and the vertical spacing and right by dx, at the minimum size. */
    void nextRow(double dx);
    /** The cell at point, at the minimum size, with a new horizontal spacing. */
    void moveTo(const VSTGUI::CPoint& point, double horizontalSpacing);
    /**
     * Reads the cell's place and rules from the skin class name (prefixed with the
     * strategy's name and "."): "position" (moved right by xOffset), "hspace",
     * "expandCells", "minWidth", "minHeight".
     */
    void loadProperties(const std::string& name, double xOffset);

    /** The cell always takes the child's size (else it only grows). */
    void setFitToEachView(bool fit) noexcept { fitToEachView_ = fit; }
    void setAdvanceRight(bool advance) noexcept { advanceRight_ = advance; }
    void setAdvanceDown(bool advance) noexcept { advanceDown_ = advance; }
    void setSpacing(double horizontal, double vertical) noexcept
    {
        horizontalSpacing_ = horizontal;
        verticalSpacing_ = vertical;
    }
    const VSTGUI::CRect& getCell() const noexcept { return cell_; }

private:
    void takeMinimumSize();

    bool fitToEachView_ = false;
    bool advanceRight_ = false;
    bool advanceDown_ = false;
    VSTGUI::CRect cell_;
    double minWidth_ = 0.0;
    double minHeight_ = 0.0;
    double horizontalSpacing_ = 0.0;
    double verticalSpacing_ = 0.0;
};

} // namespace Tamber
