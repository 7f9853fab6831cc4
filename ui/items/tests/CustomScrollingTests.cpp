// The scrolling panel and the scroll list: scroll positions that follow the content
// size and their scrollbars, scrollbars switched off and on, the scaled scrollbar
// width, clicks that fall through, script children, a layout's "content" child,
// and the list's rows made through the item factory.

#include "platform/gui/CFrame.h"
#include "ui/items/CustomEditableVectorBox.h"
#include "ui/items/CustomScrollList.h"
#include "ui/items/CustomScrollingContainer.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomScrollingContainer;
using Tamber::CustomScrollList;
using namespace VSTGUI;

// Builds scrolling panels and scroll lists in a root inside a 200 x 200 frame, then compares what
// scripts write with the native offsets, sizes and child counts. makePanel() sets up the scene and
// leaves the script variables sp and log, and panel() gives the native side of sp. Other tests
// call init() on a new object with a layout read by this helper. Those that expect children from a
// layout call registerBoxes() first. That creator goes into a factory shared by the whole process,
// so the fixture's destructor takes it out again.
picojson::value parsed(const char* text)
{
    picojson::value json;
    EXPECT_TRUE(picojson::parse(json, text).empty()) << text;
    return json;
}

class CustomScrollingTest : public ScriptedUiTest
{
protected:
    // May be called several times in one test; each call gives a new root and a new sp, so
    // references from panel() taken earlier must not be used afterwards. The skin comes first
    // because the panel reads its place and size from it.
    void makePanel(const std::string& extraSkin = std::string())
    {
        // A panel made again replaces the earlier root.
        if (root != nullptr && root->getParentView() == frame.get())
            frame->removeView(root, false);
        skinOf(
            "sp.position = (10, 10)\nsp.size = (100, 80)\nbox.position = (0, 0)\nbox.size = (20, 20)\n"
            "under.position = (20, 20)\nunder.size = (30, 30)\n"
            "row.position = (0, 0)\nrow.size = (60, 12)\nlist.position = (0, 0)\nlist.size = (60, 40)\n" +
            extraSkin);
        makeRoot();
        frame->addView(root);
        root->setViewSize(CRect(0, 0, 200, 200));
        root->setMouseableArea(CRect(0, 0, 200, 200));
        run("var log = []; var sp = new ScrollingPanel('sp'); window.addView(sp);");
    }
    ~CustomScrollingTest() override
    {
        // Done for every test, including those that registered nothing, so that the creator cannot
        // leak into a later one.
        Tamber::CustomContainer::ItemFactory::getInstance().unregisterCreator("box");
        if (root != nullptr && root->getParentView() == frame.get())
            frame->removeView(root, false);
    }

    // Counts on the scrolling panel being the first view of the root, as makePanel() leaves it.
    CustomScrollingContainer& panel() { return *dynamic_cast<CustomScrollingContainer*>(root->getView(0)); }

    static void registerBoxes()
    {
        // The creator makes a box with no class name and no parameter; the class is filled in
        // afterwards, as the tests of the layout and the rows show.
        Tamber::CustomContainer::ItemFactory::getInstance().registerCreator(
            "box", [] { return new Tamber::CustomEditableVectorBox(std::string(), -1); });
    }

    SharedPointer<CFrame> frame{new CFrame(CRect(0, 0, 200, 200), nullptr), true};
};

TEST_F(CustomScrollingTest, ScrollPositionsMoveTheContentOnlyWhenItIsLargerThanTheView)
{
    makePanel();
    EXPECT_EQ(panel().getContainerSize(), CRect(0, 0, 100, 80)) << "the view's own size";
    // The content of 50 x 40 fits into 100 x 80, so a scroll position other than 0 still moves
    // nothing.
    run("sp.setContainerSize(50, 40); sp.verticalScroll = 0.5;");
    EXPECT_EQ(panel().getScrollOffset(), CPoint(0, 0)) << "nothing to scroll in a small content";
    run("sp.setContainerSize(400, 300); sp.verticalScroll = 1.5; sp.horizontalScroll = -2;");
    EXPECT_EQ(run("sp.verticalScroll + ' ' + sp.horizontalScroll"), "1 0") << "held to 0..1";
    // Only the direction is checked here; the exact distances are in the next test.
    EXPECT_GT(panel().getScrollOffset().y, 0.0) << "the bottom of the content is shown";
}

TEST_F(CustomScrollingTest, ScrollbarsTakeRoomOnlyOnceSomethingLiesOutsideTheView)
{
    // The panel is 100 x 80 with 10-pixel scrollbars; both scroll positions go to 1.
    struct Case
    {
        const char* content; // script arguments of setContainerSize; null: as init left it
        CPoint offset;
        CCoord visibleWidth;
        const char* why;
    };
    // The bars leave 100 - 10 = 90 by 80 - 10 = 70 visible. For 400 x 300 the far edges are 400 -
    // 90 = 310 and 300 - 70 = 230 away, and the horizontal offset is negative while the vertical
    // one is positive. For 100 x 200 they are 100 - 90 = 10 and 200 - 70 = 130.
    const Case cases[] = {
        {nullptr, CPoint(0, 0), 100, "a new panel's content is its own size: all of it shows, nothing scrolls"},
        {"100, 80", CPoint(0, 0), 100, "the view's own size set again"},
        {"60, 30", CPoint(0, 0), 100, "a smaller content"},
        {"400, 300", CPoint(-310, 230), 90, "the scrollbars take their room and 1 shows the far edges"},
        {"100, 200", CPoint(-10, 130), 90, "the vertical bar hides 10 pixels, so the width scrolls them into view"},
    };
    for (const Case& c : cases)
    {
        // A new panel for each case, so that neither scroll positions nor bars from the case
        // before carry over.
        makePanel();
        if (c.content != nullptr)
            run(std::string("sp.setContainerSize(") + c.content + ");");
        run("sp.verticalScroll = 1; sp.horizontalScroll = 1;");
        EXPECT_EQ(panel().getScrollOffset(), c.offset) << c.why;
        EXPECT_EQ(panel().getScrollContainer()->getViewSize().getWidth(), c.visibleWidth) << c.why;
        // A bar has to be visible exactly when it takes width from the content, and 100 is the
        // full width of the panel.
        EXPECT_EQ(panel().getVerticalScrollbar()->isVisible(), c.visibleWidth < 100) << c.why;
    }
}

TEST_F(CustomScrollingTest, AScrollbarSwitchedOffReadsZeroAndIgnoresWritesUntilSwitchedOn)
{
    makePanel();
    // The position is set to 0.5 first, so the 0 read further down comes from the missing bar and
    // not from an untouched start value.
    run("sp.setContainerSize(400, 300); sp.horizontalScroll = 0.5; sp.hasHorizontalScrollbar = false;");
    EXPECT_EQ(panel().getHorizontalScrollbar(), nullptr);
    // The write of 0.7 raises no error and leaves no trace, so scripts need not check for the bar
    // first.
    EXPECT_EQ(run("sp.horizontalScroll = 0.7; sp.hasHorizontalScrollbar + ' ' + sp.horizontalScroll"), "false 0");
    EXPECT_EQ(run("sp.hasHorizontalScrollbar = true; sp.horizontalScroll = 0.25; sp.horizontalScroll"), "0.25");
    ASSERT_NE(panel().getHorizontalScrollbar(), nullptr);
    // The new bar must belong to the panel itself: as a child of the content it would scroll away
    // with it.
    EXPECT_EQ(panel().getHorizontalScrollbar()->getParentView(), &panel());
    // Switching one bar off and on must not touch the other.
    EXPECT_EQ(run("sp.hasVerticalScrollbar"), "true");
}

TEST_F(CustomScrollingTest, TheSkinsScrollbarWidthIsScaledByTheUiScale)
{
    // Set before the panel is made, so that its scrollbars are built with the scaled width: 12 x 2
    // = 24.
    Tamber::GuiProperties::setScale(std::string(), 2.0f);
    makePanel("sp.scrollbarWidth = 12\n");
    EXPECT_EQ(panel().getScrollbarWidth(), 24);
    ASSERT_NE(panel().getVerticalScrollbar(), nullptr);
    EXPECT_EQ(panel().getVerticalScrollbar()->getViewSize().getWidth(), 24);
}

TEST_F(CustomScrollingTest, AClickOnEmptySpaceFallsThroughUnlessTheScriptTakesIt)
{
    makePanel();
    // under covers (20, 20) to (50, 50) and sp (10, 10) to (110, 90), so a click at (30, 30) hits
    // both. toFront() puts sp on top, otherwise under would get the click in any case.
    run("var under = new TextBox('under', -1); window.addView(under); sp.toFront();"
        "under.whenClick = function() { log.push('under'); };");
    CPoint where(30, 30);
    root->onMouseDown(where, CButtonState(kLButton));
    EXPECT_EQ(run("log.join(', ')"), "under") << "no whenClick on the panel";

    run("log = []; sp.whenClick = function() { log.push('panel'); };");
    where = CPoint(30, 30);
    // The point was set anew because onMouseDown() takes it by reference and may have changed it
    // during the first click.
    root->onMouseDown(where, CButtonState(kLButton));
    EXPECT_EQ(run("log.join(', ')"), "panel");
}

TEST_F(CustomScrollingTest, ScriptChildrenGoIntoTheScrolledContent)
{
    makePanel();
    run("var a = new TextBox('box', -1), b = new TextBox('box', -1); sp.addView(a); sp.addView(b);");
    // The children are counted in the scrolled container, since the panel's own views include its
    // scrollbars.
    CScrollContainer* content = panel().getScrollContainer();
    EXPECT_EQ(content->getNbViews(), 2);
    EXPECT_EQ(run("a.getParent() === null"), "true") << "the content is no item";
    run("sp.removeView(a);");
    EXPECT_EQ(content->getNbViews(), 1);
    // Removing null must do nothing, neither raise an error nor stop the script, so that
    // removeAll() still runs and takes out b.
    run("sp.removeView(null); sp.removeAll();");
    EXPECT_EQ(content->getNbViews(), 0);
}

TEST_F(CustomScrollingTest, ALayoutContentChildIsMadeByTheFactoryAndPlaced)
{
    makePanel();
    registerBoxes();
    auto* made = new CustomScrollingContainer("sp");
    // "type" picks the creator in the factory, while "x" and "y" place the child inside the
    // content. The object is initialised before it is added to the root.
    made->init(parsed(R"({"content": {"type": "box", "x": 5, "y": 7}})"), "", "sp", root);
    root->addView(made);
    ASSERT_EQ(made->getScrollContainer()->getNbViews(), 1);
    auto* child = dynamic_cast<Tamber::CustomEditableVectorBox*>(made->getScrollContainer()->getView(0));
    ASSERT_NE(child, nullptr);
    // The layout names no class for the child, so one is made up from the panel's: it had 3 views
    // of its own, and 3 + 1 gives sp.4.
    EXPECT_EQ(static_cast<Tamber::CustomPanelItem*>(child)->getClassName(), "sp.4")
        << "the panel's class and its own views + 1";
    EXPECT_EQ(child->getViewSize().getTopLeft(), CPoint(5, 7));

    // A type nobody registered, no type at all, and a type that is not a text: each leaves the
    // panel usable but without a child.
    const char* nothing[] = {R"({"content": {"type": "none"}})", R"({"content": {"class": "box"}})",
                             R"({"content": {"type": 3}})"};
    for (const char* json : nothing)
    {
        auto* empty = new CustomScrollingContainer("sp");
        empty->init(parsed(json), "", "sp", root);
        // Hands the panel to the root, which releases it later; nothing else here does.
        root->addView(empty);
        EXPECT_EQ(empty->getScrollContainer()->getNbViews(), 0) << json;
    }
}

// Three rows for the list.
class ThreeRows final : public Tamber::IAbstractDataSource
{
public:
    int getNumItems() override { return 3; }
};

TEST_F(CustomScrollingTest, TheScrollListMakesRowsOfTheRowsClassThroughTheFactory)
{
    makePanel();
    registerBoxes();
    auto* list = new CustomScrollList("list");
    list->init(parsed(R"({"rows": {"type": "box", "class": "row"}})"), "", "list", root);
    // The row's size comes from the skin entry of the class that "rows" names, here 60 x 12.
    EXPECT_EQ(list->getRowRect(), CRect(0, 0, 60, 12));
    EXPECT_EQ(list->getViewSize(), CRect(0, 0, 60, 40));
    // The rectangle passed in decides the place, so this second row sits at 12 to 24 and not at
    // the skin's position.
    CView* row = list->createRowView(CRect(0, 12, 60, 24));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getViewSize(), CRect(0, 12, 60, 24));
    EXPECT_EQ(dynamic_cast<Tamber::CustomPanelItem*>(row)->getClassName(), "row");
    // The row was put into no container, so the caller has to release it.
    row->forget();

    ThreeRows rows;
    // The list is given a plain pointer to an object on the stack, so it has to be gone before
    // this function ends; the removal below, with true, also releases it.
    list->setSource(&rows);
    root->addView(list);
    EXPECT_EQ(list->getNbBoxes(), 3) << "one row per item of the source";
    root->removeView(list, true);

    auto* unknown = new CustomScrollList("list");
    unknown->init(parsed(R"({"rows": {"type": "none"}})"), "", "list", root);
    // Without a creator for the type there is no row, and the caller gets null, which it has to
    // expect.
    EXPECT_EQ(unknown->createRowView(CRect(0, 0, 1, 1)), nullptr);
    // This list was never added to a view, so its only reference is released by hand.
    unknown->forget();
}

} // namespace
