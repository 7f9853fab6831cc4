// The panel: its grid from the skin, JSON layouts through the item factory (entries
// that name nothing are skipped), and children that get their root on the way in.

#include "ui/items/CustomKnob.h"
#include "ui/items/tests/ScriptedTestKit.h"
#include "ui/scripted/CustomContainer.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using VSTGUI::CRect;

// Panels are filled in two ways here: by scripts calling addView, and by root->build() with a JSON
// layout, which makes its items through the factory. Both place children by the grid of the
// panel's skin class.
class CustomContainerTest : public ScriptedUiTest
{
protected:
    CustomContainerTest()
    {
        // The factory is one shared instance, so the creator registered here stays visible beyond
        // this fixture until the destructor removes it. The empty class name leaves it to the
        // layout to name the knob.
        Tamber::CustomContainer::ItemFactory::getInstance().registerCreator(
            "knob", [] { return new Tamber::CustomKnob(std::string(), -1); });
    }
    ~CustomContainerTest() override { Tamber::CustomContainer::ItemFactory::getInstance().unregisterCreator("knob"); }

    std::string rects(const std::string& panel)
    {
        // Reads the script array "children", which the tests fill themselves next to addView. A
        // child added without being pushed there does not appear in the result.
        return run("var out = []; for (var i = 0; i < " + panel + ".children.length; i++) { var c = " + panel +
                   ".children[i]; out.push(c.x + ',' + c.y + ' ' + c.width + 'x' + c.height); } out.join(' | ')");
    }
};

TEST_F(CustomContainerTest, AGridOfTwoByTwoCentresChildrenInItsCellsAndGoesOnBelowThePanel)
{
    skinOf("grid.size = 200x100\ngrid.grid = [2, 2]\ncell.size = 20x20\n");
    makeRoot();
    run("var p = new Panel('grid'); p.children = []; window.addView(p);"
        "for (var i = 0; i < 5; i++) { var k = new Knob('cell', -1); p.addView(k); p.children.push(k); }");
    // Each cell is 100 x 50, so a 20 x 20 knob sits (100 - 20) / 2 = 40 from the cell's left and
    // (50 - 20) / 2 = 15 from its top. The fifth child opens a third row at 100 + 15 = 115, below
    // the panel's height of 100.
    EXPECT_EQ(rects("p"), "40,15 20x20 | 140,15 20x20 | 40,65 20x20 | 140,65 20x20 | 40,115 20x20");
}

TEST_F(CustomContainerTest, AGridComponentOfZeroLeavesChildrenWhereTheyAre)
{
    skinOf("free.size = 200x100\nfree.grid = [2, 0]\ncell.position = (7, 9)\ncell.size = 20x20\n");
    makeRoot();
    run("var p = new Panel('free'); p.children = []; window.addView(p);"
        "var k = new Knob('cell', -1); p.addView(k); p.children.push(k);");
    // One zero component switches the whole grid off, not just the rows: the knob keeps the
    // position of its own skin class.
    EXPECT_EQ(rects("p"), "7,9 20x20");
}

TEST_F(CustomContainerTest, AfterRemoveAllTheNextChildTakesTheCellAfterTheLastUsed)
{
    skinOf("grid.size = 200x100\ngrid.grid = [2, 2]\ncell.size = 20x20\n");
    makeRoot();
    // The first knob uses up cell 0. removeAll() takes the view away but does not turn the cell
    // counter back, so the second knob lands in cell 1 at x 100 + 40.
    run("var p = new Panel('grid'); window.addView(p);"
        "p.addView(new Knob('cell', -1)); p.removeAll(); p.children = [new Knob('cell', -1)]; "
        "p.addView(p.children[0]);");
    EXPECT_EQ(rects("p"), "140,15 20x20");
}

TEST_F(CustomContainerTest, LayoutEntriesThatNameNothingAreSkippedAndNoneSkipsACell)
{
    skinOf("main.size = 200x100\nmain.grid = [2, 2]\nmain.3.size = 20x20\nmain.1.size = 20x20\nfixed.size = 20x20\n");
    makeRoot();
    picojson::value layout;
    // Only the "none" entry uses up a cell without making an item. The number as type, the number
    // as class, the unknown type and the bare string are passed over without moving the grid on.
    ASSERT_TRUE(picojson::parse(layout, R"({"class": "main", "items": [
        {"type": "none"},
        {"type": 5},
        {"type": "knob", "class": 7},
        {"type": "unknown"},
        {"type": "knob"},
        {"type": "knob", "class": "fixed", "x": 3, "y": 4},
        {"type": "knob", "class": "fixed", "modal": true},
        "not an entry"
    ]})")
                    .empty());
    root->build("ui", layout);
    // An assertion that stops the test, since the lines below use views 0 and 1. The modal knob is
    // not among the views.
    ASSERT_EQ(root->getNbViews(), 2);
    // The first knob: the second cell (after "none"), numbered after the views already there.
    auto* first = dynamic_cast<Tamber::CustomPanelItem*>(root->getView(0));
    EXPECT_EQ(first->getClassName(), "main.1");
    // Cell 1 spans x 100 to 200 and y 0 to 50; the centred 20 x 20 knob gives left 140, top 15,
    // right 160 and bottom 35. The next knob names x and y itself and is placed there instead.
    EXPECT_EQ(root->getView(0)->getViewSize(), CRect(140, 15, 160, 35));
    EXPECT_EQ(root->getView(1)->getViewSize(), CRect(3, 4, 23, 24));
    // The modal knob is counted here although it is no view of the root, so items of a layout are
    // registered by class even when they are not shown.
    EXPECT_EQ(root->getControls("fixed").size(), 2U);
}

TEST_F(CustomContainerTest, ChildrenAddedTopDownGetTheirRootAndThoseOfADetachedPanelDoNot)
{
    makeRoot();
    // The order is the point: the knob joins "loose" while that panel has no root, and adding the
    // panel to the window later does not register the knob afterwards.
    run("var clicks = 0; var inner = new Knob('k', -1); var loose = new Panel('loose'); loose.addView(inner);"
        "window.addView(loose);");
    EXPECT_EQ(root->getControls("k").size(), 0U);
    run("var outer = new Panel('outer'); window.addView(outer); var k = new Knob('k', -1); outer.addView(k);");
    // Only the second knob is found, as its panel was already in the window. The first one has the
    // same class and would make the count 2.
    EXPECT_EQ(root->getControls("k").size(), 1U);
}

TEST_F(CustomContainerTest, AClickNoScriptTakesIsStillConsumedByThePanel)
{
    skinOf("area.size = 100x100\n");
    makeRoot();
    run("var p = new Panel('area'); window.addView(p); var seen = [];");
    auto* panel = dynamic_cast<Tamber::CustomContainer*>(root->getView(0));
    VSTGUI::CPoint where(10, 10);
    // No callback is set yet, and still the press counts as handled, so it does not fall through
    // to whatever lies behind the panel.
    EXPECT_EQ(panel->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton)), VSTGUI::kMouseEventHandled);
    run("p.whenClick = function(x, y) { seen.push(x + ',' + y); };"
        "p.whenDoubleClick = function() { seen.push('double'); };");
    panel->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton | 0x400));
    panel->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton));
    EXPECT_EQ(panel->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kRButton)),
              VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    // Three presses leave two entries. The one with the extra 0x400 bit runs whenDoubleClick in
    // place of whenClick, the plain one passes its position, and the press with both buttons calls
    // neither.
    EXPECT_EQ(run("seen.join(' ')"), "double 10,10");
}

} // namespace
