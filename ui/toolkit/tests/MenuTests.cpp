// Entry trees and pop-up menus shown through a test window: submenus from separators,
// flag prefixes, the checked selection, tags that follow entry indices, and the
// tree's edits.

#include "platform/gui/CFrame.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "ui/toolkit/menus/Menu.h"
#include "ui/toolkit/menus/TreeStructureWithData.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace VSTGUI;

// A frame with a test window whose menus choose by the path of titles given.
class MenuTest : public testing::Test
{
protected:
    // The window is opened on the frame, so the frame must exist first. Members are initialised in
    // the order they are declared, which means frame has to stay above window.
    MenuTest() : frame(new CFrame(CRect(0, 0, 300, 200), nullptr)), window(GuiTest::FakePlatformFrame::openOn(*frame))
    {
    }
    ~MenuTest() override { frame->forget(); }

    /** Chooses the item reached through titles (submenus first); records the shown root. */
    void choose(std::vector<std::string> titles)
    {
        window->chooseInMenu = [this, titles](COptionMenu& menu, const CPoint&) {
            shown = describe(menu);
            return GuiTest::chooseByTitles(menu, titles);
        };
    }

    /** The menu as text: title[flags] per item, submenus in braces, separators as "--". */
    static std::string describe(const COptionMenu& menu)
    {
        std::string text;
        for (int32_t i = 0; i < menu.getNbEntries(); ++i)
        {
            const CMenuItem* item = menu.getEntry(i);
            if (!text.empty())
                text += " ";
            if (item->isSeparator())
                text += "--";
            else if (item->getSubmenu() != nullptr)
                text += item->getTitle() + "{" + describe(*item->getSubmenu()) + "}";
            else
                text += item->getTitle() + "[" + std::to_string(item->getFlags()) + "#" +
                        std::to_string(item->getTag()) + "]";
        }
        return text;
    }

    CFrame* frame;
    std::shared_ptr<GuiTest::FakePlatformFrame::State> window;
    // Filled by the callback from choose; a test that installs its own callback leaves it empty.
    std::string shown;
};

TEST_F(MenuTest, SeparatorsMakeSubmenusAndTheChosenLeafAnswersItsEntryIndex)
{
    // Both A entries share one submenu, yet the tags count entries of the tree, not menu
    // positions: y is second in its submenu and has tag 1, B is second in the root and has tag 2.
    // popup returns the tag of the chosen item.
    Tamber::TreeStructure tree(Tamber::TreeStructure::backslashSeparator);
    tree.addEntries({"A\\x", "A\\y", "B"});
    choose({"A", "y"});
    Tamber::Menu menu;
    EXPECT_EQ(menu.popup(frame, CPoint(10, 10), tree, -1), 1);
    EXPECT_EQ(shown, "A{x[0#0] y[0#1]} B[0#2]");
}

TEST_F(MenuTest, FlagPrefixesMakeDisabledCheckedItemsAndSeparatorsThatStillUseTheirIndex)
{
    Tamber::TreeStructure tree;
    // A hex escape swallows every hex digit after it, so \x01 may be followed directly by
    // characters such as -, * or T, but not by a digit or a letter from A to F.
    tree.addEntries({"zero", "one", "two", "\x01- ", "four"});
    // The second argument is the flag prefix, kept apart from the title. It yields checked, 4,
    // plus disabled, 1, hence the 5 before the tag, which happens to be 5 too.
    tree.addEntry("Name", "\x01*! ");
    choose({"four"});
    Tamber::Menu menu;
    // The separator at the selected index checks nothing.
    EXPECT_EQ(menu.popup(frame, CPoint(), tree, 3), 4);
    EXPECT_EQ(shown, "zero[0#0] one[0#1] two[0#2] -- four[0#4] Name[5#5]");
}

TEST_F(MenuTest, TheSelectedIndexIsCheckedAndMinusOneChecksNothing)
{
    Tamber::TreeStructure tree;
    tree.addEntries({"a", "b"});
    choose({});
    Tamber::Menu menu;
    // The selected index only decides which item is checked. Closing the menu returns -1, not the
    // index passed in.
    EXPECT_EQ(menu.popup(frame, CPoint(), tree, 1), -1);
    EXPECT_EQ(shown, "a[0#0] b[4#1]");
    // The items are made anew for each pop-up, so the check from the call before does not linger
    // on b.
    EXPECT_EQ(menu.popup(frame, CPoint(), tree, -1), -1);
    EXPECT_EQ(shown, "a[0#0] b[0#1]");
}

TEST_F(MenuTest, AMenuBuiltForAPopUpHasTheMultipleCheckStyleAndTheItemsPerColumn)
{
    Tamber::TreeStructure tree;
    tree.addEntry("a");
    int32_t style = 0;
    int32_t perColumn = 0;
    // This replaces the choosing callback to look at the menu while it is open, then answers with
    // its first item, whose tag 0 becomes the result.
    window->chooseInMenu = [&](COptionMenu& menu, const CPoint&) {
        style = menu.getStyle();
        perColumn = menu.getNbItemsPerColumn();
        return PlatformOptionMenuResult{&menu, 0};
    };
    Tamber::Menu menu(16);
    EXPECT_EQ(menu.popup(frame, CPoint(), tree, -1), 0);
    EXPECT_EQ(style, 1025);
    EXPECT_EQ(perColumn, 16);
}

// No test window is opened on this frame, so there is nothing to show the menu in. The result is
// -1 even though index 0 was passed as selected.
TEST_F(MenuTest, AFrameWithoutAWindowChoosesNothing)
{
    CFrame* closed = new CFrame(CRect(0, 0, 10, 10), nullptr);
    Tamber::TreeStructure tree;
    tree.addEntry("a");
    Tamber::Menu menu;
    EXPECT_EQ(menu.popup(closed, CPoint(), tree, 0), -1);
    closed->forget();
}

// parseFlags takes the cursor by reference and moves it past the prefix and the space that ends
// it. Unknown letters are consumed without setting a flag, and a prefix without a space runs to
// the end of the text.
TEST(MenuFlags, ParsingReadsEveryLetterUpToTheSpaceOnlyDuringAPopUp)
{
    const struct
    {
        const char* text;
        int32_t flags;
        const char* rest;
    } cases[] = {
        {"\x01*! Name", CMenuItem::kChecked | CMenuItem::kDisabled, "Name"},
        {"\x01T Inputs", CMenuItem::kTitle, "Inputs"},
        {"\x01-", CMenuItem::kSeparator, ""},
        {"\x01xy Odd", 0, "Odd"},
        {"Plain", 0, "Plain"},
    };
    for (const auto& c : cases)
    {
        const char* cursor = c.text;
        EXPECT_EQ(Tamber::TreeStructure::parseFlags(cursor), c.flags) << c.text;
        EXPECT_STREQ(cursor, c.rest);
    }
    // This menu is not being shown, so its parser returns 0 and leaves the cursor where it was,
    // prefix included.
    Tamber::Menu idle;
    const char* cursor = "\x01! x";
    EXPECT_EQ(idle.parseEntryFlags(cursor), 0);
    EXPECT_STREQ(cursor, "\x01! x");
}

TEST(TreeStructureTest, GetEntryStripsTheWholeFlagPrefix)
{
    Tamber::TreeStructure tree(Tamber::TreeStructure::backslashSeparator);
    // The last entry carries its prefix after the separator, so stripping has to look at each part
    // of the path and not just at the start of the entry. Entries 0 and 1 differ as stored but
    // read the same.
    tree.addEntries({"\x01T Inputs", "Inputs", "\x01*! Name", "Group\\\x01! Leaf"});
    EXPECT_EQ(tree.getEntry(0), "Inputs");
    EXPECT_EQ(tree.getEntry(1), "Inputs");
    // A prefix of several letters leaves no debris in the title.
    EXPECT_EQ(tree.getEntry(2), "Name");
    EXPECT_EQ(tree.getEntry(3), "Group\\Leaf");
    EXPECT_EQ(tree.getLeafName(3), "Leaf");
}

TEST(TreeStructureTest, EditsReportTheirIndicesAndRefuseWhatIsOutOfRange)
{
    // Records the calls of the two hooks. The inherited constructors let it be built with
    // separators like the base class.
    struct Counting : Tamber::TreeStructure
    {
        using TreeStructure::TreeStructure;
        void entryChanged(int index) override { changed.push_back(index); }
        void entriesChanged() override { ++lists; }
        std::vector<int> changed;
        int lists = 0;
    } tree(Tamber::TreeStructure::pathSeparators);
    // A single empty entry is dropped without a report, whereas an empty string inside a list is
    // kept and takes index 1. That is why the indices reported below start at 0 and run to 2.
    tree.addEntry("");
    EXPECT_EQ(tree.getCount(), 0);
    tree.addEntries({"c", "", "a"});
    EXPECT_EQ(tree.changed, (std::vector<int>{0, 1, 2}));
    // With three entries, index 3 is one past the end. An empty text is refused even for a valid
    // index.
    EXPECT_FALSE(tree.setEntry(3, "x"));
    EXPECT_FALSE(tree.setEntry(0, ""));
    EXPECT_TRUE(tree.setEntry(2, "b"));
    // The entries are now c, an empty one and b. Sorting puts the empty one first, then b, then c
    // at index 2.
    tree.sortFrom(0);
    EXPECT_EQ(tree.getRawEntry(0), "");
    EXPECT_EQ(tree.indexOf("c"), 2);
    EXPECT_EQ(tree.indexOf("zz"), -1);
    std::vector<std::string> parts;
    tree.split("a/b\\c", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
    tree.reset();
    EXPECT_EQ(tree.getCount(), 0);
}

TEST(TreeStructureTest, ValuesFollowTheirEntriesAndAnEmptyLabelAddsNone)
{
    Tamber::TreeStructureWithData<int> tree;
    tree.addEntry("a", 5);
    // The value is dropped together with its empty label. Were 7 stored, b would answer 7 instead
    // of 6 and later values would be off by one.
    tree.addEntry("", 7);
    tree.addEntry("b", 6);
    tree.sortFrom(0);
    EXPECT_EQ(tree.getCount(), 2);
    EXPECT_EQ(tree.getData(0), 5);
    EXPECT_EQ(tree.getData(1), 6);
    EXPECT_FALSE(tree.hasData(2));
    // Reading past the entries gives a default value, so a caller that must tell a real 0 from a
    // lacking one has to ask hasData first.
    EXPECT_EQ(tree.getData(2), 0);
    tree.clear();
    EXPECT_FALSE(tree.hasData(0));
}

TEST(TreeStructureTest, TheEntryOfAValueIsTheFirstThatHoldsIt)
{
    Tamber::TreeStructureWithData<int> tree;
    tree.addEntry("a", 5);
    tree.addEntry("b", 6);
    tree.addEntry("c", 6);
    EXPECT_EQ(tree.indexOfData(6), 1);
    EXPECT_EQ(tree.indexOfData(5), 0);
    EXPECT_EQ(tree.indexOfData(7), -1);
    // This read must not leave a default 0 behind that the search would then report as an entry's
    // value.
    tree.getData(5);
    EXPECT_EQ(tree.indexOfData(0), -1) << "a value looked up past the entries belongs to none";
}

TEST(OptionMenuTest, AChoiceInASubmenuIsFoundThroughTheChainOfLastChosenSubmenus)
{
    auto* root = new COptionMenu();
    auto* sub = new COptionMenu();
    auto* inner = new COptionMenu();
    inner->addEntry("deep", 42);
    sub->addEntry("first", 1);
    sub->addEntry(inner, "Inner");
    root->addEntry(sub, "Sub");
    // Recording the choice also updates the menus above it: root notes position 0, where Sub sits,
    // and sub notes position 1, where Inner sits. getLastItemMenu follows these down to inner.
    ASSERT_TRUE(root->recordChoice(inner, 0));
    int32_t index = -1;
    EXPECT_EQ(root->getLastItemMenu(index), inner);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(root->getLastResult(), 0);
    EXPECT_EQ(sub->getLastResult(), 1);
    EXPECT_EQ(root->getLastItem()->getTag(), 42);
    // The inner menu has one item, so position 5 is refused.
    EXPECT_FALSE(root->recordChoice(inner, 5));
    // The submenus were handed to their parents when added, so releasing the root is enough.
    root->forget();
}

TEST_F(MenuTest, ThePopUpHoldsTheMenuSoACallbackThatDropsItsOwnerCannotFreeIt)
{
    auto* menu = new COptionMenu();
    menu->addEntry("a", 3);
    window->chooseInMenu = [&](COptionMenu& shownMenu, const CPoint&) {
        // Whatever runs during the modal wait drops the owner's reference.
        menu->forget();
        return PlatformOptionMenuResult{&shownMenu, 0};
    };
    // Without true this pointer adds a reference of its own. The callback gives up the one from
    // new, and this one keeps the menu readable for the checks after popup returns.
    const SharedPointer<COptionMenu> watch(menu);
    EXPECT_TRUE(menu->popup(frame, CPoint()));
    EXPECT_EQ(menu->getLastItem()->getTag(), 3);
}

} // namespace
