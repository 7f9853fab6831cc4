// The tabbed panel: which tab shows when (the selection rules, a tab chosen before the
// panel is attached), the three resize modes, children over every tab, a JSON layout
// of tabs, and tabs released once whether the panel or the root goes first.

#include "platform/gui/CFrame.h"
#include "ui/items/CustomEditableVectorBox.h"
#include "ui/items/CustomTabContainer.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomTabContainer;
using namespace VSTGUI;

// A view that counts its deletions.
class CountedView final : public CView
{
public:
    // The counter is held by reference, so it has to outlive the view. The tests declare their int
    // before the container that will own the views.
    CountedView(const CRect& size, int& deleted) : CView(size), deleted_(deleted) {}
    ~CountedView() override { ++deleted_; }

private:
    int& deleted_;
};

// Each test that names "tp" or calls panel() has to run makeWindow() first. The resize test works
// on a bare container and never makes a root, which is why the destructor checks for null.
class CustomTabContainerTest : public ScriptedUiTest
{
protected:
    // Leaves tp, a, b and c behind as script globals, with the three boxes as tabs 0, 1 and 2.
    // Later scripts in a test rely on these names and on that order.
    void makeWindow()
    {
        skinOf("tp.position = (10, 10)\ntp.size = (100, 80)\nbox.position = (0, 0)\nbox.size = (20, 20)\n");
        makeRoot();
        frame->addView(root);
        root->setViewSize(CRect(0, 0, 200, 200));
        // Registered but not added: the panel knows its root and stays detached.
        run("var tp = new TabbedPanel('tp'), a = new TextBox('box', -1), b = new TextBox('box', -1),"
            "c = new TextBox('box', -1); window.registerView(tp); tp.addTab(a); tp.addTab(b); tp.addTab(c);");
    }
    // The root is taken out with false, so the frame does not release a root it does not own. The
    // checks cover tests that made no root or have already taken it out.
    ~CustomTabContainerTest() override
    {
        // The factory is shared by the whole process, so a creator left in it would reach later
        // tests. This runs after every test, including those that registered nothing.
        Tamber::CustomContainer::ItemFactory::getInstance().unregisterCreator("box");
        if (root != nullptr && root->getParentView() == frame.get())
            frame->removeView(root, false);
    }

    /** "tp", the window's last child. */
    CustomTabContainer& panel() { return *dynamic_cast<CustomTabContainer*>(root->getView(root->getNbViews() - 1)); }
    // Maps the first letter to an index: 'a' is 0, 'b' is 1, 'c' is 2. This holds only while no
    // tab has been destroyed, since later tabs then move down.
    CView* tabNamed(const char* name)
    {
        const int index = name[0] - 'a';
        return panel().getTabView(index);
    }

    // Goes after the destructor's body but before the base fixture's members, so the root must
    // have left the frame by then.
    SharedPointer<CFrame> frame{new CFrame(CRect(0, 0, 200, 200), nullptr), true};
};

TEST_F(CustomTabContainerTest, ATabChosenBeforeAttachingIsRequestedAndShownOnAttach)
{
    makeWindow();
    EXPECT_EQ(run("tp.numTabs + ' ' + tp.activeTab"), "3 -1");
    // Nothing is shown yet, so the script reads back its own request instead of the -1 it read one
    // line earlier.
    EXPECT_EQ(run("tp.activeTab = 1; tp.activeTab"), "1") << "the requested tab reads while detached";
    run("window.addView(tp);");
    EXPECT_EQ(panel().getActiveTab(), 1);
    EXPECT_EQ(panel().getNbViews(), 1) << "only the shown tab is a child";
    EXPECT_EQ(panel().getView(0), tabNamed("b"));
    EXPECT_EQ(run("tp.getTab(1) === b"), "true");
    // join writes null as an empty string, so two nulls come out as a single comma.
    EXPECT_EQ(run("[tp.getTab(-1), tp.getTab(3)].join(',')"), ",") << "bad indices give null";
}

TEST_F(CustomTabContainerTest, OnlyAValidOtherIndexChangesTheShownTabAndTheOldTabStaysAlive)
{
    makeWindow();
    run("window.addView(tp); tp.activeTab = 0;");
    struct Case
    {
        const char* write;
        int expected;
    };
    // The cases share one panel, so each expected value depends on the writes before it: -1, 3 and
    // 0 leave tab 0, 2 switches, 7 leaves tab 2, and 1 switches again.
    const Case cases[] = {{"-1", 0}, {"3", 0}, {"0", 0}, {"2", 2}, {"7", 2}, {"1", 1}};
    for (const Case& c : cases)
    {
        run(std::string("tp.activeTab = ") + c.write + ";");
        EXPECT_EQ(panel().getActiveTab(), c.expected) << c.write;
        EXPECT_EQ(panel().getNbViews(), 1) << c.write;
        EXPECT_EQ(panel().getView(0), panel().getTabView(c.expected)) << c.write;
    }
    // The tabs that were hidden are still whole items.
    EXPECT_EQ(run("a.getParent() === null && c.getParent() === null && c.width"), "20");
}

TEST_F(CustomTabContainerTest, ScriptChildrenShowOverEveryTabAndRemovingThemLeavesTheTabs)
{
    makeWindow();
    run("var over = new TextBox('box', -1); window.addView(tp); tp.addView(over); tp.activeTab = 1;");
    ASSERT_EQ(panel().getNbViews(), 2);
    EXPECT_EQ(panel().getView(0), tabNamed("b")) << "the tab lies under the child";
    EXPECT_EQ(run("over.getParent() === tp"), "true");
    // b is a child of the panel at this moment, yet removeView() must refuse it because it is a
    // tab. Null has to be ignored too.
    run("tp.removeView(b); tp.removeView(null);");
    EXPECT_EQ(panel().getView(0), tabNamed("b")) << "a tab leaves only with the panel";
    // Only the added child goes, so the count falls from 2 to 1 and the shown tab keeps its place.
    run("tp.removeAll();");
    EXPECT_EQ(panel().getNbViews(), 1);
    EXPECT_EQ(run("tp.numTabs + ' ' + tp.activeTab + ' ' + (b.getParent() === tp)"), "3 1 true");
    EXPECT_EQ(run("tp.addTab(b); tp.addTab(tp); tp.addTab(null); tp.addView(b); tp.numTabs"), "3")
        << "a tab, the panel itself and null are no new tabs; a tab is no child over the tabs";
    EXPECT_EQ(panel().getNbViews(), 1);
    // Switching must still work after the refused calls: the new tab takes the bottom place at
    // index 0.
    run("tp.activeTab = 0;");
    EXPECT_EQ(panel().getView(0), tabNamed("a"));
}

TEST_F(CustomTabContainerTest, ADestroyedTabLeavesTheListAndTheLaterTabsMoveDown)
{
    makeWindow();
    // With a gone, b moves to index 0 and c to 1. The active index therefore drops from 2 to 1
    // while the same tab stays on show.
    run("window.addView(tp); tp.activeTab = 2; a.destroy();");
    tick();
    EXPECT_EQ(run("tp.numTabs + ' ' + tp.activeTab + ' ' + (tp.getTab(1) === c)"), "2 1 true");
    run("c.destroy();");
    tick();
    EXPECT_EQ(run("tp.numTabs + ' ' + tp.activeTab"), "1 -1") << "the shown tab went: none is shown";
    EXPECT_EQ(panel().getNbViews(), 0);
    // Having no shown tab is not a final state. The remaining b is now index 0 and can be chosen
    // as usual.
    EXPECT_EQ(run("tp.activeTab = 0; (tp.getTab(0) === b) + ' ' + (b.getParent() === tp)"), "true true");
}

TEST_F(CustomTabContainerTest, ResizeModesLeaveTheTabFillTheContainerOrFitTheContent)
{
    using Tabs = Tamber::TabbedContainer<>;
    int deleted = 0;
    // The test owns the container until the frame takes it over in addView(). The tabs differ in
    // size from the container and from each other, so every resize is visible.
    auto* tabs = new Tabs(CRect(0, 0, 100, 80));
    tabs->addTab(new CountedView(CRect(5, 5, 25, 25), deleted));
    tabs->addTab(new CountedView(CRect(0, 0, 150, 120), deleted));
    tabs->addTab(new CountedView(CRect(1, 1, 2, 2), deleted));
    tabs->setActiveTab(0);
    EXPECT_EQ(tabs->getRequestedTab(), 0);
    EXPECT_EQ(tabs->getActiveTab(), -1) << "nothing shows before attaching";

    tabs->setResizeMode(Tabs::fillContainerWithTab);
    // Only the requested tab follows. Tab 2 keeps its size of 1 x 1 until it is chosen below.
    tabs->setViewSize(CRect(0, 0, 60, 40));
    EXPECT_EQ(tabs->getTabView(0)->getViewSize(), CRect(0, 0, 60, 40)) << "the requested tab follows while detached";

    frame->addView(tabs);
    EXPECT_EQ(tabs->getActiveTab(), 0);
    tabs->setActiveTab(2);
    EXPECT_EQ(tabs->getTabView(2)->getViewSize(), CRect(0, 0, 60, 40));
    EXPECT_EQ(tabs->getTabView(2)->getMouseableArea(), CRect(0, 0, 60, 40));
    // Tabs are placed in the container's own coordinates, so moving it to (10, 10) adds no offset:
    // 90 - 10 by 70 - 10 gives the tab (0, 0, 80, 60).
    tabs->setViewSize(CRect(10, 10, 90, 70));
    EXPECT_EQ(tabs->getTabView(2)->getViewSize(), CRect(0, 0, 80, 60));
    EXPECT_EQ(tabs->getTabView(0)->getViewSize(), CRect(0, 0, 60, 40)) << "a hidden tab is left alone";

    tabs->setResizeMode(Tabs::fitContainerToContent);
    tabs->setActiveTab(1);
    // The top left corner stays at (10, 10) and the size comes from tab 1, which is 150 x 120: 10
    // + 150 = 160 and 10 + 120 = 130.
    EXPECT_EQ(tabs->getViewSize(), CRect(10, 10, 160, 130)) << "the container grows to the tab";

    tabs->setResizeMode(Tabs::leaveTabsAlone);
    tabs->setActiveTab(0);
    tabs->setViewSize(CRect(0, 0, 30, 30));
    // Tab 0 still has the size it got while detached, although the container is now 30 x 30.
    EXPECT_EQ(tabs->getTabView(0)->getViewSize(), CRect(0, 0, 60, 40));
    EXPECT_EQ(deleted, 0);
    // Passing true gives up the frame's reference, so the container goes and takes its tabs with
    // it. tabs must not be used after this.
    frame->removeView(tabs, true);
    EXPECT_EQ(deleted, 3) << "each tab released once, the shown one too";
}

TEST_F(CustomTabContainerTest, ALayoutsItemsBecomeTabsAndTheFirstIsChosen)
{
    makeWindow();
    Tamber::CustomContainer::ItemFactory::getInstance().registerCreator(
        "box", [] { return new Tamber::CustomEditableVectorBox(std::string(), -1); });
    picojson::value json;
    // parse() returns its error text, so an empty string means success. Of the four items only the
    // two boxes can become tabs: one type is not registered and one is a number.
    ASSERT_TRUE(picojson::parse(json, R"({"items": [{"type": "box", "x": 5, "y": 7}, {"type": "nothing"},
        {"type": 3}, {"type": "box", "class": "box"}]})")
                    .empty());
    auto* made = new CustomTabContainer("tp");
    made->init(json, "", "tp", root);
    EXPECT_EQ(made->getNumTabs(), 2);
    EXPECT_EQ(made->getRequestedTab(), 0);
    EXPECT_EQ(made->getViewSize(), CRect(10, 10, 110, 90)) << "size and position from the skin";
    EXPECT_EQ(made->getBackgroundColor(), Tamber::GuiProperties::missingColor) << "no colour in the skin";
    EXPECT_EQ(made->getTabView(0)->getViewSize().getTopLeft(), CPoint(5, 7));
    // The first item gives no "class", so its name is built from the panel's "tp" and a number,
    // which is 1 for the tab at index 0.
    EXPECT_EQ(dynamic_cast<Tamber::CustomPanelItem*>(made->getTabView(0))->getClassName(), "tp.1");
    root->addView(made);
    EXPECT_EQ(made->getActiveTab(), 0);
    EXPECT_EQ(made->getView(0), made->getTabView(0));
}

TEST_F(CustomTabContainerTest, EveryTabIsDeletedOnceWhenTheRootGoes)
{
    // "kept" is never shown: the root deletes it and its tab itself, the tab first.
    makeWindow();
    // The watched items add up to eight: kept and its tab, inner and its two tabs, and a, b and c.
    // The group and tp are not watched. tp is added last because panel() takes the window's last
    // child.
    run("var deleted = 0;"
        "function watch(item) { item.wantDeleteNotifications = true; item.whenDeleted = function() { deleted++; }; "
        "return item; }"
        "var kept = watch(new TabbedPanel('tp')); window.registerView(kept);"
        "var group = new Panel('tp'); window.addView(group);"
        "var inner = watch(new TabbedPanel('tp')); group.addView(inner);"
        "kept.addTab(watch(new TextBox('box', -1))); kept.activeTab = 0;"
        "inner.addTab(watch(new TextBox('box', -1))); inner.addTab(watch(new TextBox('box', -1)));"
        "inner.activeTab = 1; [a, b, c].forEach(watch); window.addView(tp);");
    int loose = 0;
    panel().addTab(new CountedView(CRect(0, 0, 5, 5), loose));
    // The frame lets go of the root without releasing it, so dropRoot() is what deletes the tree.
    // The script context must still be alive then to count the callbacks.
    frame->removeView(root, false);
    dropRoot();
    EXPECT_EQ(run("deleted"), "8");
    EXPECT_EQ(loose, 1) << "a tab no root knows is released by the panel";
}

} // namespace
