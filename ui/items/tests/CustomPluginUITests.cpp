// The UI root: its parameter-to-controls map (user changes to the outer listener and
// the sibling controls, engine values into the controls), the "parameter" member of
// layouts, the registry it empties when it goes, and skin loading without "pc" files.

#include "ui/items/CustomKnob.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomKnob;

// Tests the root as the place where items, parameters and skin files meet. Scripts make the items,
// build() follows where the parameter map matters, and values then enter from one of two sides: a
// control through setValueAndNotify(), or the engine through setControlsValue(). The checks look
// at the listener, the sibling controls, the map and the registry. The helpers lead from a script
// variable to its native item by way of userData.
class CustomPluginUITest : public ScriptedUiTest
{
protected:
    CustomKnob& knob(const std::string& name) { return *dynamic_cast<CustomKnob*>(findItem(name)); }

    // Takes the name of a script variable and compares its userData with that of the items of
    // class knob. A test must therefore give each knob a number of its own: with equal numbers the
    // last match wins, and with no match the answer is null, which knob() would dereference.
    Tamber::CustomPanelItem* findItem(const std::string& global)
    {
        Tamber::CustomPanelItem* found = nullptr;
        for (Tamber::CustomPanelItem* item : root->getControls("knob"))
            if (item->getUserData() == std::stoi(run(global + ".userData")))
                found = item;
        return found;
    }
};

TEST_F(CustomPluginUITest, TurningOneOfTwoKnobsOfAParameterTellsTheListenerOnceAndMovesTheOther)
{
    makeRoot();
    run("var a = new Knob('knob', 3); a.userData = 1; window.addView(a);"
        "var b = new Knob('knob', 3); b.userData = 2; window.addView(b);");
    root->build("ui", picojson::value());
    CustomKnob& turned = knob("a");
    // Stands for a change by the user, though without a mouse there is no begin or end around it.
    turned.setValueAndNotify(0.6f);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"value 3 0.6"}));
    // The sibling follows silently: had it reported the value as well, the listener would have
    // heard two events.
    EXPECT_FLOAT_EQ(knob("b").getValue(), 0.6f);
    EXPECT_EQ(root->getParameterControls(3).size(), 2U);
}

TEST_F(CustomPluginUITest, EngineValuesReachEveryControlAndWhenAutomatedOnlyWhereWanted)
{
    makeRoot();
    // Both knobs have a callback but only b asks for notifications, so a callback alone must not
    // be enough.
    run("var heard = [];"
        "var a = new Knob('knob', 3); a.userData = 1; a.whenAutomated = function(v) { heard.push('a ' + v); };"
        "var b = new Knob('knob', 3); b.userData = 2; b.whenAutomated = function(v) { heard.push('b ' + v); };"
        "window.addView(a); window.addView(b); b.wantAutomationNotifications = true;");
    root->build("ui", picojson::value());
    // 0.25 is exact as a float, so the script prints it as it stands here.
    root->setControlsValue(3, 0.25f);
    EXPECT_FLOAT_EQ(knob("a").getValue(), 0.25f);
    EXPECT_FLOAT_EQ(knob("b").getValue(), 0.25f);
    EXPECT_EQ(run("heard.join(',')"), "b 0.25");
    // A value from the engine must not be sent back to it as if the user had made the change.
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(CustomPluginUITest, TheParameterMemberCountsOnlyAsAnInteger)
{
    struct Case
    {
        const char* json;
        int32_t index;
        const char* why;
    };
    const Case cases[] = {
        {R"({"parameter": 7})", 7, "an integer names the parameter"},
        {R"({"parameter": "7"})", -1, "a text is no index for the plain root"},
        {R"({"parameter": 7.5})", -1, "a fraction is no index"},
        {R"({"parameter": true})", -1, "a boolean is no index"},
        {R"({})", -1, "no member, no parameter"},
        {R"([7])", -1, "a layout that is no object"},
    };
    makeRoot();
    for (const Case& c : cases)
    {
        picojson::value json;
        // parse() returns its error text, so empty means success. A case with broken JSON stops
        // the test here instead of passing as "no index".
        ASSERT_TRUE(picojson::parse(json, c.json).empty()) << c.json;
        EXPECT_EQ(root->getParameterIndex(json), c.index) << c.why;
    }
}

TEST_F(CustomPluginUITest, DeletingTheRootDeletesEveryItemOnceEvenThoseNeverShown)
{
    makeRoot();
    // Four items in four situations: a panel in the window, a knob inside that panel, a knob that
    // is only registered and in no container, and a knob with no parameter. Each adds one to the
    // count when it is deleted.
    run("var deleted = 0;"
        "function watch(item) { item.wantDeleteNotifications = true; item.whenDeleted = function() { deleted++; }; "
        "return item; }"
        "var panel = watch(new Panel('group'));"
        "window.addView(panel);"
        "panel.addView(watch(new Knob('knob', 1)));"
        "window.registerView(watch(new Knob('knob', 2)));"
        "window.addView(watch(new Knob('knob', -1)));");
    root->build("ui", picojson::value());
    EXPECT_EQ(root->getRegistrySize(), 4U);
    dropRoot();
    // The script engine outlives the root, so the count can still be read. More than 4 would mean
    // an item was deleted twice, fewer that one was left over.
    EXPECT_EQ(run("deleted"), "4");
}

TEST_F(CustomPluginUITest, AControlMovedBeforeTheBuildIsFiledOnceSoNoEntryOutlivesIt)
{
    makeRoot();
    // The parameter changes from 2 to 4 before any build, so the knob may be filed under 4 only.
    run("var k = new Knob('knob', 2); k.userData = 1; window.addView(k); k.vstParameter = 4;");
    root->build("ui", picojson::value());
    // The second build must not file the knob again: a double entry would leave one behind,
    // pointing to a deleted knob, after the removal below.
    root->build("ui", picojson::value());
    EXPECT_EQ(root->getParameterControls(4).size(), 1U);
    EXPECT_TRUE(root->getParameterControls(2).empty());
    run("window.removeView(k);");
    EXPECT_TRUE(root->getParameterControls(4).empty());
    EXPECT_EQ(root->getRegistrySize(), 0U);
}

TEST_F(CustomPluginUITest, InitialSizeIsTheRootsSizeAtTheLastBuild)
{
    makeRoot();
    EXPECT_EQ(run("window.initialWidth + 'x' + window.initialHeight"), "0x0");
    root->setViewSize(VSTGUI::CRect(0, 0, 300, 200));
    root->build("ui", picojson::value());
    // A resize without a build leaves the initial size alone, so the script still reads 300x200
    // and not 50x50.
    root->setViewSize(VSTGUI::CRect(0, 0, 50, 50));
    EXPECT_EQ(run("window.initialWidth + 'x' + window.initialHeight"), "300x200");
}

TEST_F(CustomPluginUITest, LoadingASkinFolderSkipsEveryPcPropertiesFile)
{
    writeSkin("main.properties", "look.a = main\n");
    writeSkin("pc.properties", "look.b = pc\n");
    // The same file name one folder down, to show that the rule holds in subfolders too.
    writeSkin("mac/pc.properties", "look.c = mac\n");
    makeRoot();
    root->load(skin.path().string());
    EXPECT_EQ(Tamber::GuiProperties::getString("look", "a", ""), "main");
    // The empty text is the default passed as the third argument, so it means that the key was
    // never loaded.
    EXPECT_EQ(Tamber::GuiProperties::getString("look", "b", ""), "");
    EXPECT_EQ(Tamber::GuiProperties::getString("look", "c", ""), "");
}

TEST_F(CustomPluginUITest, GetControlsAnswersTheItemsOfAClassInRegistrationOrder)
{
    makeRoot();
    // userData numbers the knobs in the order they are added. The panel has another class name and
    // must not appear in the answer.
    run("for (var i = 1; i <= 3; i++) { var k = new Knob('knob', -1); k.userData = i; window.addView(k); }"
        "window.addView(new Panel('fader'));");
    EXPECT_EQ(run("window.getControls('knob').map(function(k) { return k.userData; }).join(',')"), "1,2,3");
    // A class without items gives an empty array, so a script can loop over the answer without
    // testing for null.
    EXPECT_EQ(run("window.getControls('nothing').length"), "0");
}

} // namespace
