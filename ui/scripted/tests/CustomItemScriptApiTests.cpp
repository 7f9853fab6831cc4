// The script classes of the scripted editor: constructors, the members every item
// shares, deleted items, timers, "destroy" from inside a callback, and "openFile".

#include "tests/support/TemporaryFolder.h"
#include "ui/scripted/CustomKnob.h"
#include "ui/scripted/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using ScriptedTest::ScriptedUiTest;

class CustomItemScriptApiTest : public ScriptedUiTest
{
};

TEST_F(CustomItemScriptApiTest, ConstructorsMustBeCalledWithNew)
{
    makeRoot();
    EXPECT_NE(errorOf("Panel('p')").find("Constructor must be called with new T()."), std::string::npos);
    EXPECT_NE(errorOf("Knob('k', 1)").find("Constructor must be called with new T()."), std::string::npos);
    EXPECT_NE(errorOf("new Knob('k', 'one')").find("expected int32_t"), std::string::npos);
    EXPECT_EQ(run("var k = new Knob('k', 5); window.addView(k); (k instanceof Knob) + ' ' + k.className + ' ' + "
                  "k.vstParameter"),
              "true k 5");
}

TEST_F(CustomItemScriptApiTest, AlphaIsClampedToTheUnitRange)
{
    makeRoot();
    EXPECT_EQ(run("var k = new Knob('k', -1); window.addView(k); k.alpha = 1.5; var a = k.alpha; k.alpha = -0.2; a + ' ' + k.alpha"), "1 0");
}

TEST_F(CustomItemScriptApiTest, CentresReadAndWriteWithIntegerHalves)
{
    skinOf("k.position = (10, 0)\nk.size = 5x7\n");
    makeRoot();
    EXPECT_EQ(run("var k = new Knob('k', -1); window.addView(k); k.xcenter + ' ' + k.ycenter"), "12 3");
    EXPECT_EQ(run("k.xcenter = 20; k.x + ' ' + k.width"), "18 5");
    EXPECT_EQ(run("k.width = 9; k.height = 2; k.y = 4; k.x + ',' + k.y + ' ' + k.width + 'x' + k.height"), "18,4 9x2");
}

TEST_F(CustomItemScriptApiTest, ValueWritesSkipTheListenerAndSetValueAutomatedTellsIt)
{
    makeRoot();
    run("var k = new Knob('k', 2); window.addView(k);");
    root->build("ui", picojson::value());
    run("k.value = 0.5; k.value = 0.5;");
    EXPECT_TRUE(listener.events.empty());
    run("k.setValueAutomated(0.5);");
    EXPECT_EQ(listener.events, (std::vector<std::string>{"value 2 0.5"}));
}

TEST_F(CustomItemScriptApiTest, MovingTheParameterKeepsTheOffsetAndMovesTheMapEntry)
{
    makeRoot();
    host.values[9] = 0.9f;
    run("var k = new Knob('k', 5); window.addView(k); k.vstParameterOffset = 3;");
    root->build("ui", picojson::value());
    ASSERT_EQ(root->getParameterControls(8).size(), 1U);
    EXPECT_EQ(run("k.vstParameter = 6; k.vstParameter + ' ' + k.vstParameterOffset + ' ' + k.value.toFixed(2)"),
              "6 3 0.90");
    EXPECT_TRUE(root->getParameterControls(8).empty());
    EXPECT_EQ(root->getParameterControls(9).size(), 1U);
}

TEST_F(CustomItemScriptApiTest, ADeletedItemsObjectRaisesInvalidNativeObject)
{
    makeRoot();
    run("var k = new Knob('k', -1); k.userData = 4; k.wantDeleteNotifications = true; var seen = '';"
        "k.whenDeleted = function() { seen = this.userData + ' ' + this.className + ' ' + this.value; };"
        "window.addView(k); window.removeView(k);");
    EXPECT_EQ(run("seen"), "4 k 0");
    EXPECT_NE(errorOf("k.userData").find("Invalid native object for 'this'"), std::string::npos);
}

TEST_F(CustomItemScriptApiTest, OnlyTheBooleanTrueKeepsATimerGoing)
{
    makeRoot();
    run("var a = new Knob('a', -1), b = new Knob('b', -1), na = 0, nb = 0;"
        "a.onTimer = function() { na++; return 1; }; b.onTimer = function() { nb++; return true; };"
        "window.addView(a); window.addView(b); a.addTimer(100); b.addTimer(100); b.addTimer(100);");
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(run("na + ' ' + nb"), "1 3");
    run("b.removeTimer();");
    tick();
    EXPECT_EQ(run("nb"), "3");
}

TEST_F(CustomItemScriptApiTest, ADestroyedKnobLeavesTheParameterMapSoEngineValuesDoNotReachIt)
{
    makeRoot();
    run("var k = new Knob('k', 2); window.addView(k); var kept = new Knob('k', 2); window.addView(kept);");
    root->build("ui", picojson::value());
    ASSERT_EQ(root->getParameterControls(2).size(), 2U);
    run("k.destroy();");
    tick();
    ASSERT_EQ(root->getParameterControls(2).size(), 1U);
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
    ASSERT_EQ(root->getNbViews(), 1);
    run("p.click();");
    EXPECT_EQ(run("after"), "area");
    EXPECT_EQ(root->getNbViews(), 0);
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
    std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin.path().string() + ":" + oldPath).c_str(), 1);
    makeRoot();
    run("var k = new Knob('k', -1); window.addView(k); k.openFile('-rf'); k.openFile(''); k.openFile('a\"; $(x) b');");
    std::string seen;
    for (int i = 0; i < 200 && seen.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        seen = text.str();
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(seen, "[a\"; $(x) b]");
}

} // namespace
