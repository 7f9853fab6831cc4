// The scripted drop-down menu: the nearest entry for a value, the two button masks,
// submenus from separators, choosing the current entry, the listener and callbacks of
// a choice, the script members, and entries from JSON layouts.

#include "platform/gui/CFrame.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "ui/items/CustomDropDownMenu.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomDropDownMenu;
using namespace VSTGUI;

// The menu runs inside a real frame whose platform window is a fake. A click opens the menu, the
// fake asks chooseInMenu what the user picked, and the effects show in the script's log, in the
// listener's events and in the window's counters.
class CustomDropDownMenuTest : public ScriptedUiTest
{
protected:
    CustomDropDownMenuTest()
    {
        // The menu covers x 10 to 90 and y 10 to 30, so the point (20, 20) used by click() lies
        // inside it.
        skinOf("dd.position = (10, 10)\ndd.size = (80, 20)\n");
        makeRoot();
        frame->addView(root);
        root->setViewSize(CRect(0, 0, 200, 100));
        // whenChanged is set apart from the other three callbacks because it also logs the value
        // it receives.
        run("var log = []; var d = new DropDown('dd', 2); window.addView(d);"
            "['whenShowing', 'onMenuClosed', 'whenRightClick'].forEach(function(name) {"
            "  d[name] = function() { log.push(name); }; });"
            "d.whenChanged = function(v) { log.push('whenChanged ' + v); };");
        root->build("ui", picojson::value());
    }
    // Runs before the members and the base class are destroyed, so frame and root both still
    // exist. Passing false keeps the frame from giving up a reference to a root that the fixture
    // still uses.
    ~CustomDropDownMenuTest() override { frame->removeView(root, false); }

    CustomDropDownMenu& menu() { return *dynamic_cast<CustomDropDownMenu*>(root->getView(0)); }

    /** Menus choose the item reached through titles (submenus first); nothing for no titles. */
    void choose(std::vector<std::string> titles)
    {
        // The titles are captured by copy because the hook runs later, during click(), and stays
        // in place until another one is set.
        window->chooseInMenu = [titles](COptionMenu& shown, const CPoint&) {
            return GuiTest::chooseByTitles(shown, titles);
        };
    }

    CMouseEventResult click(int32_t buttons = kLButton)
    {
        CPoint where(20, 20);
        return menu().onMouseDown(where, CButtonState(buttons));
    }
    std::string takeLog()
    {
        const std::string text = run("log.join(', ')");
        run("log = [];");
        return text;
    }
    // adjustText() changes the string it is given, here to put the prefix in front. It works on a
    // local copy, so the menu's own text stays as it was.
    std::string shownText()
    {
        std::string text = menu().getText();
        menu().adjustText(text);
        return text;
    }

    // Must be declared before window, whose initialiser opens on *frame; members are initialised
    // in the order of declaration. Both are ready before the constructor body attaches the root.
    SharedPointer<CFrame> frame{new CFrame(CRect(0, 0, 200, 100), nullptr), true};
    std::shared_ptr<GuiTest::FakePlatformFrame::State> window = GuiTest::FakePlatformFrame::openOn(*frame);
};

TEST_F(CustomDropDownMenuTest, AValueFromTheParameterShowsTheNearestEntryTheLowerOnATie)
{
    // For 0.3 the distances are 0.3 to Low and 0.2 to Mid, so Mid wins. 0.25 is exact in binary,
    // which makes its distances to Low and Mid truly equal, and the lower index is taken.
    run("d.addEntry('Low', 0); d.addEntry('Mid', 0.5); d.addEntry('High', 1);");
    const struct
    {
        float value;
        int current;
        const char* why;
    } cases[] = {
        {0.3f, 1, "nearer to Mid"},
        {0.25f, 0, "as near to Low as to Mid: the lower index"},
        {0.9f, 2, "nearer to High"},
        {-4.0f, 0, "below every entry"},
    };
    for (const auto& c : cases)
    {
        root->setControlsValue(2, c.value);
        EXPECT_EQ(menu().getCurrent(), c.current) << c.value << ": " << c.why;
        // Only the shown entry is matched to the value. The value itself is neither moved onto the
        // entry's number nor limited, so even -4 is read back unchanged.
        EXPECT_FLOAT_EQ(menu().getValue(), c.value);
    }
    EXPECT_EQ(takeLog(), "") << "no callback for values from outside";
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(CustomDropDownMenuTest, TheMasksSendALeftClickToTheMenuARightOneToTheEditorAndTheRestNowhere)
{
    // Both masks hold button bits: 2 is kLButton and 8 is kRButton. kMButton is in neither, so a
    // middle click opens nothing.
    run("d.addEntry('Low', 0); d.menuButton = 2; d.editButton = 8;");
    choose({});
    click(kLButton);
    EXPECT_EQ(window->menusShown, 1);
    EXPECT_EQ(takeLog(), "whenShowing");
    click(kRButton);
    EXPECT_EQ(window->menusShown, 1);
    EXPECT_EQ(takeLog(), "whenRightClick") << "the click callback of the right button";
    EXPECT_NE(menu().getOpenField(), nullptr) << "the right click opens the editor";
    // Closes the editor that the right click opened, so that the middle click does not meet an
    // open field.
    window->openTextEdit->clickElsewhere();
    click(kMButton);
    EXPECT_EQ(takeLog(), "onMenuClosed");
    EXPECT_EQ(window->menusShown, 1);
}

TEST_F(CustomDropDownMenuTest, ByDefaultEveryButtonOpensTheMenu)
{
    run("d.addEntry('Low', 0);");
    choose({});
    // The default mask of -1 has every bit set and so matches each button. Dismissing the menu
    // without a choice logs whenShowing alone, without onMenuClosed.
    for (const int32_t button : {kLButton, kMButton, kRButton})
        EXPECT_EQ(click(button), kMouseEventHandled) << "nothing chosen: handled";
    EXPECT_EQ(window->menusShown, 3);
    EXPECT_EQ(takeLog(), "whenShowing, whenShowing, whenShowing");
}

TEST_F(CustomDropDownMenuTest, AChoiceSetsTheValueTellsTheListenerAndTheScript)
{
    // Two entries share the number 0.5. A lookup by value would stop at "Mid", index 1, so index 2
    // shows that the choice itself is remembered.
    run("d.addEntry('Low', 0); d.addEntry('Mid', 0.5); d.addEntry('Same', 0.5); d.current = 0;");
    choose({"Same"});
    EXPECT_EQ(click(), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(menu().getCurrent(), 2) << "the chosen entry, not the first of its number";
    // A choice reports a bare value, without the begin and end that surround a click on a button.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"value 2 0.5"}));
    EXPECT_EQ(takeLog(), "whenShowing, whenChanged 0.5");
    EXPECT_EQ(run("d.currentValue + ' ' + d.value"), "0.5 0.5");
}

TEST_F(CustomDropDownMenuTest, ChoosingTheCurrentEntryClosesTheMenuWithoutAChange)
{
    run("d.addEntry('Low', 0); d.addEntry('Mid', 0.5); d.current = 1;");
    choose({"Mid"});
    // The result differs from that of a real change, which returns
    // kMouseDownEventHandledButDontNeedMovedOrUpEvents. onMenuClosed takes the place of
    // whenChanged in the log.
    EXPECT_EQ(click(), kMouseEventHandled);
    EXPECT_EQ(takeLog(), "whenShowing, onMenuClosed");
    EXPECT_TRUE(listener.events.empty()) << "the value is not set again";
}

TEST_F(CustomDropDownMenuTest, SeparatorsMakeOneSubmenuAndTheWholeLabelShowsBehindThePrefix)
{
    run("d.separators = '/'; d.prefix = 'Type: '; d.addEntry('Filters/LP', 0); d.addEntry('Filters/HP', 1);");
    int entries = 0;
    // The hook notes how many entries the top menu has and then picks item 1 of the submenu.
    // Without a submenu it returns an empty result, so the test fails on its checks and not on a
    // null pointer.
    window->chooseInMenu = [&entries](COptionMenu& shown, const CPoint&) {
        entries = shown.getNbEntries();
        COptionMenu* filters = shown.getEntry(0)->getSubmenu();
        return filters != nullptr ? PlatformOptionMenuResult{filters, 1} : PlatformOptionMenuResult{};
    };
    click();
    EXPECT_EQ(entries, 1) << "one submenu for both entries";
    // The index counts the entries as they were added, across submenus: "Filters/HP" was the
    // second one.
    EXPECT_EQ(menu().getCurrent(), 1);
    EXPECT_EQ(shownText(), "Type: Filters/HP");
}

TEST_F(CustomDropDownMenuTest, ScriptMembersKeepTheirRules)
{
    // The empty label takes no index, so "Poly" is entry 0 and "Mono" entry 1. The doubled
    // backslash leaves the escape for the script to read, which stores a control character in
    // front of "! Mono".
    run("d.addEntry('', 3); d.addEntry('Poly', 0.25); d.addEntry('\\u0001! Mono', 0.75);");
    EXPECT_EQ(run("d.numEntries"), "2") << "an empty label adds nothing";
    EXPECT_EQ(run("d.getEntry(1) === '\\u0001! Mono'"), "true") << "the stored label";
    EXPECT_EQ(run("'[' + d.getEntry(2) + '][' + d.getEntry(-1) + ']'"), "[][]");
    EXPECT_EQ(run("d.current = 1; d.text + ' ' + d.currentValue"), "Mono 0.75") << "shown without its flags";
    // An index past the end is kept as given. The text stays that of the last valid entry, while
    // currentValue has no entry to read and gives 0.
    EXPECT_EQ(run("d.current = 7; d.current + ' ' + d.text + ' ' + d.currentValue"), "7 Mono 0");
    // Clearing removes the entries but not the text already shown, which is why "Poly" still
    // appears behind the new prefix below.
    EXPECT_EQ(run("d.current = 0; d.prefix = 'Mode: '; d.clearEntries(); d.numEntries + ' ' + d.current"), "0 0");
    EXPECT_EQ(shownText(), "Mode: Poly");
    EXPECT_EQ(run("d.menuButton + ' ' + d.editButton + ' ' + d.numItemsPerColumn"), "-1 0 16");
}

TEST_F(CustomDropDownMenuTest, LayoutEntriesPairLabelsAndValuesSkippingNonStringsAndMissingValuesReadZero)
{
    // Labels and values are paired by their position in the arrays. In the last case the 7 is
    // skipped together with its 0.2, so "c" meets "x", which is no number and reads 0.
    const struct
    {
        const char* json;
        const char* entries;
        const char* why;
    } cases[] = {
        {R"({"labels": ["a", "b"], "values": [1, 0.5]})", "a=1 b=0.5", "integers and floats"},
        {R"({"labels": ["a", "b"]})", "", "labels without values make no entries"},
        {R"({"labels": ["a", "b", "c"], "values": [0.25]})", "a=0.25 b=0 c=0", "a short value list reads 0"},
        {R"({"labels": ["a", 7, "c"], "values": [0.1, 0.2, "x"]})", "a=0.1 c=0", "no string, no entry; no number, 0"},
    };
    for (const auto& c : cases)
    {
        picojson::value json;
        ASSERT_TRUE(picojson::parse(json, c.json).empty());
        auto* made = new CustomDropDownMenu("dd", -1);
        made->init(json, "", "dd", root);
        // Every case adds one more menu to the same root, so the checks go through "made" and not
        // through menu().
        root->addView(made);
        std::string entries;
        for (int i = 0; i < made->getNumEntries(); ++i)
        {
            // getCurrentValue() reads only the current entry, so each one has to be made current
            // before its number can be read.
            made->setCurrent(i);
            entries += (entries.empty() ? "" : " ") + made->getEntry(i) + "=" +
                       ScriptedTest::RecordingListener::number(made->getCurrentValue());
        }
        EXPECT_EQ(entries, c.entries) << c.why;
    }
}

} // namespace
