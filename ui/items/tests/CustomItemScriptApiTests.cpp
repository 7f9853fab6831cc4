// The script classes of the scripted editor: constructors, the members every item
// shares, deleted items, timers, "destroy" from inside a callback, "openFile", the
// clipboard, frame coordinates and skin texts.

#include "platform/gui/CFrame.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "tests/support/TemporaryFolder.h"
#include "ui/items/CustomKnob.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using ScriptedTest::ScriptedUiTest;

// Runs short scripts through run() and errorOf(), then checks the results as text or on the native
// side through root, host and listener. Script variables outlive a call, so one run() sets up
// items that later calls in the same test read. Skin values are written before the items that use
// them are made, and tests of the parameter map call root->build() before they read it. tick()
// lets timers and put-off releases run. Where a test puts the root in a frame, it takes it out
// again before the frame goes.
class CustomItemScriptApiTest : public ScriptedUiTest
{
};

TEST_F(CustomItemScriptApiTest, ConstructorsMustBeCalledWithNew)
{
    makeRoot();
    EXPECT_NE(errorOf("Panel('p')").find("Constructor must be called with new T()."), std::string::npos);
    EXPECT_NE(errorOf("Knob('k', 1)").find("Constructor must be called with new T()."), std::string::npos);
    EXPECT_NE(errorOf("new Knob('k', 'one')").find("expected int32_t"), std::string::npos);
    // run() answers the last expression as text, so several members are joined into one string and
    // compared in one go.
    EXPECT_EQ(run("var k = new Knob('k', 5); window.addView(k); (k instanceof Knob) + ' ' + k.className + ' ' + "
                  "k.vstParameter"),
              "true k 5");
}

TEST_F(CustomItemScriptApiTest, AlphaIsClampedToTheUnitRange)
{
    makeRoot();
    // Values outside 0..1 are not refused: 1.5 is stored as 1 and -0.2 as 0, and the read shows
    // the stored value.
    EXPECT_EQ(run("var k = new Knob('k', -1); window.addView(k); k.alpha = 1.5; var a = k.alpha; k.alpha = -0.2; a + ' "
                  "' + k.alpha"),
              "1 0");
}

TEST_F(CustomItemScriptApiTest, CentresReadAndWriteWithIntegerHalves)
{
    skinOf("k.position = (10, 0)\nk.size = 5x7\n");
    makeRoot();
    // Half of an odd size is cut to an integer: 5 / 2 gives 2 and 7 / 2 gives 3, so the centre is
    // 10 + 2 = 12 across and 0 + 3 = 3 down.
    EXPECT_EQ(run("var k = new Knob('k', -1); window.addView(k); k.xcenter + ' ' + k.ycenter"), "12 3");
    // Writing uses the same half as reading, so x becomes 20 - 2 = 18 and the item moves without
    // being resized.
    EXPECT_EQ(run("k.xcenter = 20; k.x + ' ' + k.width"), "18 5");
    // Width and height grow or shrink from the top left corner: x keeps the 18 set above, although
    // the centre moves.
    EXPECT_EQ(run("k.width = 9; k.height = 2; k.y = 4; k.x + ',' + k.y + ' ' + k.width + 'x' + k.height"), "18,4 9x2");
}

TEST_F(CustomItemScriptApiTest, ValueWritesSkipTheListenerAndSetValueAutomatedTellsIt)
{
    makeRoot();
    run("var k = new Knob('k', 2); window.addView(k);");
    root->build("ui", picojson::value());
    run("k.value = 0.5; k.value = 0.5;");
    EXPECT_TRUE(listener.events.empty());
    // The value is 0.5 already, yet the call must still be reported. It gives one plain value
    // event, with no begin or end around it.
    run("k.setValueAutomated(0.5);");
    EXPECT_EQ(listener.events, (std::vector<std::string>{"value 2 0.5"}));
}

TEST_F(CustomItemScriptApiTest, MovingTheParameterKeepsTheOffsetAndMovesTheMapEntry)
{
    makeRoot();
    // Set before the knob moves, so that the value read back later can only have come from the
    // host's entry for parameter 9.
    host.values[9] = 0.9f;
    // The map files a control under parameter plus offset, here 5 + 3 = 8.
    run("var k = new Knob('k', 5); window.addView(k); k.vstParameterOffset = 3;");
    root->build("ui", picojson::value());
    ASSERT_EQ(root->getParameterControls(8).size(), 1U);
    // The offset stays 3, so the knob now stands for 6 + 3 = 9 and takes over the host's value for
    // 9. toFixed hides the float's rounding.
    EXPECT_EQ(run("k.vstParameter = 6; k.vstParameter + ' ' + k.vstParameterOffset + ' ' + k.value.toFixed(2)"),
              "6 3 0.90");
    // An entry left behind under 8 would keep sending that parameter's engine values to a knob
    // that no longer belongs to it.
    EXPECT_TRUE(root->getParameterControls(8).empty());
    EXPECT_EQ(root->getParameterControls(9).size(), 1U);
}

TEST_F(CustomItemScriptApiTest, ADeletedItemsObjectRaisesInvalidNativeObject)
{
    makeRoot();
    // removeView() deletes the item while the variable k still holds its script object. The
    // notification has to be switched on before that, and inside the callback the members can
    // still be read.
    run("var k = new Knob('k', -1); k.userData = 4; k.wantDeleteNotifications = true; var seen = '';"
        "k.whenDeleted = function() { seen = this.userData + ' ' + this.className + ' ' + this.value; };"
        "window.addView(k); window.removeView(k);");
    EXPECT_EQ(run("seen"), "4 k 0");
    // Once the deletion is over the object is cut off from its item, so even reading a member
    // raises an error and never reaches freed memory.
    EXPECT_NE(errorOf("k.userData").find("Invalid native object for 'this'"), std::string::npos);
}

TEST_F(CustomItemScriptApiTest, OnlyTheBooleanTrueKeepsATimerGoing)
{
    makeRoot();
    // a returns 1, which is truthy but not the boolean true, so its timer ends after one call. b
    // is given a timer twice to show that the second call does not add another.
    run("var a = new Knob('a', -1), b = new Knob('b', -1), na = 0, nb = 0;"
        "a.onTimer = function() { na++; return 1; }; b.onTimer = function() { nb++; return true; };"
        "window.addView(a); window.addView(b); a.addTimer(100); b.addTimer(100); b.addTimer(100);");
    // Three ticks give a one call and b three. Two timers on b would have counted 6.
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(run("na + ' ' + nb"), "1 3");
    run("b.removeTimer();");
    // A further tick after removeTimer() must leave the count at 3.
    tick();
    EXPECT_EQ(run("nb"), "3");
}

TEST_F(CustomItemScriptApiTest, ADestroyedKnobLeavesTheParameterMapSoEngineValuesDoNotReachIt)
{
    makeRoot();
    // Two knobs share parameter 2, so the test can tell removing one entry from emptying the whole
    // list.
    run("var k = new Knob('k', 2); window.addView(k); var kept = new Knob('k', 2); window.addView(kept);");
    root->build("ui", picojson::value());
    ASSERT_EQ(root->getParameterControls(2).size(), 2U);
    run("k.destroy();");
    // The map is read after a tick, so that a release destroy() has put off is done by then.
    tick();
    ASSERT_EQ(root->getParameterControls(2).size(), 1U);
    // The value goes to what is left in the map: it must still reach the other knob. 0.5 is exact
    // as a float, so the script prints it without a rounding tail.
    root->setControlsValue(2, 0.5f);
    EXPECT_EQ(run("kept.value"), "0.5");
}

TEST_F(CustomItemScriptApiTest, DestroyFromAnItemsOwnCallbackReleasesItsViewAfterTheEvent)
{
    skinOf("area.size = 50x50\n");
    makeRoot();
    run("var p = new Panel('area'); window.addView(p); var after = '';"
        "p.whenClick = function() { this.destroy(); after = this.className; };"
        "window.destroy();");
    // The script's window.destroy() has no effect on the root: it is still there with its one
    // panel.
    ASSERT_EQ(root->getNbViews(), 1);
    // The callback destroys its own item and then reads a member of it, so the item has to live on
    // until the event is over.
    run("p.click();");
    EXPECT_EQ(run("after"), "area");
    EXPECT_EQ(root->getNbViews(), 0);
    // The view has left the root, but the script object still answers; the item itself goes at the
    // next tick.
    EXPECT_EQ(run("p.className"), "area");
    tick();
    EXPECT_NE(errorOf("p.className").find("Invalid native object for 'this'"), std::string::npos);
    EXPECT_EQ(root->getRegistrySize(), 0U);
}

TEST_F(CustomItemScriptApiTest, OpenFileHandsThePathToTheOpenerAsOneArgument)
{
    TestSupport::TemporaryFolder bin;
    const std::filesystem::path record = bin.path() / "arguments";
    bin.write("xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + record.string() + "'\n");
    // The file must be executable, or the search through PATH would pass it over.
    std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The folder goes in front of the old PATH, so this xdg-open is found before an installed one.
    setenv("PATH", (bin.path().string() + ":" + oldPath).c_str(), 1);
    makeRoot();
    // Of the three calls only the last should leave a record: a path that starts with a dash could
    // be read as an option, and an empty one names nothing.
    run("var k = new Knob('k', -1); window.addView(k); k.openFile('-rf'); k.openFile(''); k.openFile('a\"; $(x) b');");
    std::string seen;
    // The opener is a process of its own and openFile() does not hand back its result, so the
    // record is polled, for 200 times 10 ms or about two seconds at most.
    for (int i = 0; i < 200 && seen.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        seen = text.str();
    }
    // Put back before the check, so that later tests in this process do not search the temporary
    // folder.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(seen, "[a\"; $(x) b]");
}

TEST_F(CustomItemScriptApiTest, TheClipboardTextComesFromTheRootsFrameAndIsEmptyWithoutOne)
{
    makeRoot();
    run("var loose = new Knob('k', -1); var k = new Knob('k', -1); window.addView(k);");
    const VSTGUI::SharedPointer<VSTGUI::CFrame> frame(new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 100, 100), nullptr), true);
    // With no window open yet, the frame itself holds the text, and the script reads it from
    // there.
    frame->setClipboard("in the frame");
    EXPECT_EQ(run("'[' + k.getClipboardText() + ']'"), "[]") << "a root outside any frame";
    frame->addView(root);
    EXPECT_EQ(run("'[' + loose.getClipboardText() + ']'"), "[]") << "an item without a root";
    EXPECT_EQ(run("k.getClipboardText()"), "in the frame");
    // With a window open, the text is the system's, as copied there.
    GuiTest::FakePlatformFrame::openOn(*frame);
    // Quotes and a line break are the characters that could get lost on the way; JSON.stringify
    // makes both visible in the compared text.
    frame->setClipboard("two \"quoted\"\nlines");
    EXPECT_EQ(run("JSON.stringify(k.getClipboardText())"), R"("two \"quoted\"\nlines")");
    run("loose.destroy()"); // no container holds it: destroy releases it
    // Passing false takes the root out without releasing it, so the fixture still owns a live root
    // after the frame is gone.
    frame->removeView(root, false);
}

TEST_F(CustomItemScriptApiTest, FrameCoordinatesAddTheOriginsOfTheContainersAboveAndCutTowardZero)
{
    skinOf("area.position = (30, 40)\narea.size = 100x100\nk.position = (60, 70)\nk.size = 5x5\n");
    makeRoot();
    const VSTGUI::SharedPointer<VSTGUI::CFrame> frame(new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 400, 300), nullptr), true);
    frame->addView(root);
    // The fractional origin makes the cut visible, and it is set after addView() so that it is the
    // position in the frame that counts.
    root->setViewSize(VSTGUI::CRect(100.75, 50.5, 300.75, 250.5));
    run("var p = new Panel('area'); window.addView(p); var inPanel = new Knob('k', -1); p.addView(inPanel);"
        "var onRoot = new Knob('k', -1); window.addView(onRoot); var loose = new Knob('k', -1);");
    // The sums behind the table: inPanel x is 100.75 + 30 + 5 = 135.75, cut to 135; window x is
    // 100.75 - 200 = -99.25, cut to -99. Rounding down would give -100 there, and -10 for the -9.5
    // case.
    struct Case
    {
        const char* call;
        const char* frameCoordinate;
    };
    // The root sits at (100.75, 50.5) in the frame, the panel at (30, 40) in the root.
    const Case cases[] = {
        {"inPanel.toFrameX(5)", "135"},   // a knob uses its parent's system, not its own place
        {"inPanel.toFrameY(-100)", "-9"}, // -9.5 cut toward zero
        {"onRoot.toFrameX(5)", "105"},
        {"onRoot.toFrameY(0)", "50"},
        {"p.toFrameX(5)", "135"}, // a container adds its own origin
        {"p.toFrameY(2)", "92"},
        {"window.toFrameX(-200)", "-99"},
        {"loose.toFrameX(7) + ',' + loose.toFrameY(-3)", "7,-3"}, // in no container: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.call), c.frameCoordinate) << c.call;
    run("loose.destroy()");
    frame->removeView(root, false);
}

TEST_F(CustomItemScriptApiTest, GetPropertyReadsTheDottedKeyThenThePlainOneWithItsTemplateAndNoVariant)
{
    // caption exists in both forms, note only with the trailing dot, hint in the class, its hover
    // variant and the template, and tip only in the template, so each step of the lookup has a key
    // that shows it.
    skinOf(
        "label.template = base\n"
        "label.caption = plain\nlabel.caption. = dotted\n"
        "label.note. = only dotted\n"
        "label.hint = own\nlabel.hint.hover = hovered\nbase.hint = from the template\n"
        "base.tip = from the template\n");
    // No root is made: the lookup needs only the item's class and the skin. The variant is set to
    // prove that it is ignored.
    run("var l = new Knob('label', -1); l.variant = 'hover';");
    struct Case
    {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"caption", "dotted"},
        {"note", "only dotted"},
        {"hint", "own"}, // the item's variant plays no part; its own class before the template
        {"tip", "from the template"},
        {"missing", ""},
    };
    // Adding to '' turns the answer into text, so a null or undefined for the missing key would
    // read as that word and fail against the empty string.
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("'' + l.getProperty('") + c.key + "')"), c.text) << c.key;
    // A number is not converted to a key: the argument must be a string.
    EXPECT_NE(errorOf("l.getProperty(3)").find("expected std::string"), std::string::npos);
    run("l.destroy()");
}

} // namespace
