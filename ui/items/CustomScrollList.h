#pragma once

#include "ui/scripted/CustomPanelItem.h"
#include "ui/toolkit/scrolling/ScrollingBoxesListDisplayer.h"

#include <string>

namespace Tamber {

// A scrolling list of row boxes whose rows are items made through the UI root's item
// factory from the layout's "rows" description ("type", "class"), all of one kind and
// class. No script class or factory key makes it: code builds it directly and gives
// it a data source for the number of rows.
//
// Threads: the UI thread only.
class CustomScrollList : public CustomPanelItem, public ScrollingBoxesListDisplayer
{
public:
    /** An empty list of one column of skin class className, with no data source. */
    explicit CustomScrollList(const std::string& className);

    /** The list's skin, its rectangle, and the "rows" description with the row box of the rows' class. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** The row box rectangle (the rows' class "position" and "size"). */
    virtual VSTGUI::CRect getRowRect() const { return rowRect_; }
    /** A new row item's view sized to rect; null when the factory makes no item or view. */
    virtual VSTGUI::CView* createRowView(const VSTGUI::CRect& rect);

    VSTGUI::CRect getBoxSize() override { return getRowRect(); }
    VSTGUI::CView* createBox(const VSTGUI::CRect& rect, int index) override;

private:
    picojson::value rows_;
    std::string text_;
    VSTGUI::CRect rowRect_{0.0, 0.0, 1.0, 1.0};
};

} // namespace Tamber
