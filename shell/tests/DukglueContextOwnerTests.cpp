#include "engine/project/filesystem/FileSystem.h"
#include "shell/script/DukglueContextOwner.h"
#include "platform/TimerDriver.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using Znt::DukglueContextOwner;
namespace Script = Platform::Script;

class DukglueContextOwnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.createContext();
        ASSERT_NE(owner.getContext(), nullptr);
        // The owner's class is reached by scripts through the engine's "plugin";
        // here the owner itself stands in for it.
        ASSERT_TRUE(Script::setGlobal(owner.getContext(), "owner", static_cast<DukglueContextOwner*>(&owner)));
    }

    // One 100 ms tick of the owner's own main timer.
    void tick(int count = 1)
    {
        auto& driver = static_cast<Platform::ManualTimerDriver&>(owner.getScriptTimer().driver());
        for (int i = 0; i < count; ++i)
            driver.tick();
    }

    std::string alertMessages() const
    {
        std::string all;
        for (const auto& alert : alerts.alerts())
            all += alert.title + "|" + alert.message + ";";
        return all;
    }

    TestSupport::RecordingAlertSink alerts;
    DukglueContextOwner owner;
};

TEST_F(DukglueContextOwnerTest, ScriptsGiveTheirCompletionValueAndErrorsShowOneBox)
{
    EXPECT_EQ(owner.runScript("1+1"), "2");
    EXPECT_EQ(owner.runScript("var x"), "undefined");
    EXPECT_EQ(owner.runScript("''"), "");
    EXPECT_EQ(alerts.count(), 0u);

    EXPECT_EQ(owner.runScript("throw new Error('boom')"), "");
    ASSERT_EQ(alerts.count(), 1u);
    const Platform::AlertRequest box = alerts.alerts().front();
    EXPECT_EQ(box.title, "Script Error");
    EXPECT_EQ(box.message, "Error: boom");
    EXPECT_EQ(box.level, 0u);
    EXPECT_EQ(box.buttons.size(), 1u);
}

TEST_F(DukglueContextOwnerTest, WithoutAContextNothingRuns)
{
    owner.destroyContext();
    EXPECT_EQ(owner.getContext(), nullptr);
    EXPECT_EQ(owner.runScript("1+1"), "");
    EXPECT_EQ(owner.callScriptFunction("f", 1), "");
    owner.destroyContext();
    EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(DukglueContextOwnerTest, ANewContextForgetsTheOldGlobals)
{
    owner.runScript("var kept = 1");
    owner.destroyContext();
    owner.createContext();
    EXPECT_EQ(owner.runScript("typeof kept"), "undefined");
    EXPECT_EQ(owner.runScript("typeof alert + typeof sleep"), "functionfunction");
}

TEST_F(DukglueContextOwnerTest, TheGlobalFunctionsCheckTheirArgumentsWithTheBindingTexts)
{
    struct Case
    {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"sleep('x')", "TypeError: Argument 0: expected int32_t, got string"},
        {"debug(1)", "TypeError: Argument 0: expected std::string, got number"},
        {"alert()", "TypeError: Argument 0: expected std::string, got undefined"},
        {"alertEx('t', 'm', 'not an array', 0)", "TypeError: Argument 2: expected array, got string"},
        {"owner.createTimer(5, 100)", "TypeError: Argument 0: expected string, got number"},
    };
    for (const Case& c : cases)
    {
        const std::size_t before = alerts.count();
        EXPECT_EQ(owner.runScript(c.call), "") << c.call;
        ASSERT_EQ(alerts.count(), before + 1) << c.call;
        EXPECT_EQ(alerts.alerts().back().message, c.message) << c.call;
    }
}

TEST_F(DukglueContextOwnerTest, AlertUsesTheProcessWideTitleAndAlertExItsOwn)
{
    const std::string previous = DukglueContextOwner::getAlertTitle();
    DukglueContextOwner::setAlertTitle("Zentra");
    owner.runScript("alert('hello')");
    DukglueContextOwner::setAlertTitle("Vantor FX");
    owner.runScript("alert('again')");
    DukglueContextOwner::setAlertTitle(previous);

    alerts.answerWith(2);
    EXPECT_EQ(owner.runScript("alertEx('Choose', 'Pick one', ['a', 'b', 'c', 'd'], 1)"), "2");
    owner.runScript("alertEx('Plain', 'Level five', ['ok'], 5)");

    const auto shown = alerts.alerts();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].title, "Zentra");
    EXPECT_EQ(shown[0].message, "hello");
    EXPECT_EQ(shown[1].title, "Vantor FX");
    EXPECT_EQ(shown[2].title, "Choose");
    EXPECT_EQ(shown[2].level, 1u);
    EXPECT_EQ(shown[2].buttons, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(shown[3].level, 0u);
}

TEST_F(DukglueContextOwnerTest, AlertExAnswersTheChosenButtonOrThreeWhenCancelled)
{
    struct Case
    {
        int sinkAnswer;
        const char* script;
        const char* why;
    };
    const Case cases[] = {
        {0, "0", "the default button"},
        {1, "1", "the alternate button"},
        {2, "2", "the other button"},
        {Platform::AlertSink::cancelled, "3", "dismissed without a button"},
        {7, "3", "an answer that names no shown button counts as cancelled, not as the default"},
    };
    for (const Case& c : cases)
    {
        alerts.answerWith(c.sinkAnswer);
        EXPECT_EQ(owner.runScript("alertEx('Save', 'Keep the changes?', ['Yes', 'No', 'Later'], 1)"), c.script)
            << c.why;
    }
}

TEST_F(DukglueContextOwnerTest, SleepBlocksOnlyForPositiveTimes)
{
    const auto start = std::chrono::steady_clock::now();
    owner.runScript("sleep(0); sleep(-5)");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    owner.runScript("sleep(30)");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(DukglueContextOwnerTest, ATimerFiresAtTheFirstTickItsIntervalHasPassed)
{
    owner.runScript("var fired = []; var now = 0; var t = owner.createTimer('fired.push(now); 1', 250)");
    for (int i = 1; i <= 7; ++i)
    {
        owner.runScript("now = " + std::to_string(i * 100));
        tick();
    }
    EXPECT_EQ(owner.runScript("fired.join()"), "300,600");
    EXPECT_EQ(owner.liveTimerCount(), 1u);
}

TEST_F(DukglueContextOwnerTest, ATimerOfZeroMsFiresAtEveryTickAndMsCanChange)
{
    owner.runScript("var count = 0; var t = owner.createTimer('++count', 0)");
    tick(3);
    EXPECT_EQ(owner.runScript("count"), "3");
    owner.runScript("t.ms = 300");
    EXPECT_EQ(owner.runScript("t.ms"), "300");
    tick(2);
    EXPECT_EQ(owner.runScript("count"), "3");
    tick();
    EXPECT_EQ(owner.runScript("count"), "4");
}

TEST_F(DukglueContextOwnerTest, ATimerEndsWhenItsFiringYieldsAnEmptyText)
{
    owner.runScript("var once = 0; var t = owner.createTimer('++once; \"\"', 0)");
    tick(3);
    EXPECT_EQ(owner.runScript("once"), "1");
    EXPECT_EQ(owner.liveTimerCount(), 0u);
    EXPECT_EQ(owner.runScript("try { t.ms } catch (e) { e.message }"), "Invalid native object for 'this'");
}

TEST_F(DukglueContextOwnerTest, AThrowingTimerShowsOneBoxAndEnds)
{
    owner.runScript("owner.createTimer('throw new Error(\"tick trouble\")', 100)");
    tick(4);
    EXPECT_EQ(alertMessages(), "Script Error|Error: tick trouble;");
    EXPECT_EQ(owner.liveTimerCount(), 0u);
}

TEST_F(DukglueContextOwnerTest, ATimerWithoutCodeCallsItsTickMethod)
{
    owner.runScript(
        "var ticks = 0; var t = owner.createTimer('', 0);"
        "t.tick = function () { ++ticks; return ticks < 3 ? 'again' : ''; }");
    tick(5);
    EXPECT_EQ(owner.runScript("ticks"), "3");
    EXPECT_EQ(owner.liveTimerCount(), 0u);

    // Clearing the code of a running timer switches it to its tick method.
    owner.runScript("var u = owner.createTimer('1', 0); u.tick = function () { return ''; }");
    tick();
    EXPECT_EQ(owner.liveTimerCount(), 1u);
    owner.runScript("u.code = ''");
    EXPECT_EQ(owner.runScript("u.code"), "");
    tick();
    EXPECT_EQ(owner.liveTimerCount(), 0u);
}

TEST_F(DukglueContextOwnerTest, AFailingTickStaysScheduledWithoutABoxAndLetsLaterTimersRun)
{
    owner.runScript(
        "var bad = 0, later = 0;"
        "var t = owner.createTimer('', 0); t.tick = function () { ++bad; return 5; };"
        "owner.createTimer('++later', 0)");
    tick(3);
    EXPECT_EQ(owner.runScript("bad"), "3");
    EXPECT_EQ(owner.runScript("later"), "3") << "a failing timer does not starve the ones after it";
    EXPECT_EQ(owner.liveTimerCount(), 2u);
    EXPECT_EQ(alerts.count(), 0u);

    owner.runScript("t.tick = undefined");
    tick();
    EXPECT_EQ(owner.liveTimerCount(), 2u);
    EXPECT_EQ(owner.runScript("later"), "4");
    owner.runScript("t.abort()");
    tick();
    EXPECT_EQ(owner.liveTimerCount(), 1u);
    EXPECT_EQ(owner.runScript("later"), "5");
}

TEST_F(DukglueContextOwnerTest, AnAbortedTimerIsGoneEvenWhenItAbortsItself)
{
    owner.runScript("var runs = 0; var t = owner.createTimer('++runs', 0)");
    tick();
    owner.runScript("t.abort()");
    EXPECT_EQ(owner.liveTimerCount(), 0u);
    tick(2);
    EXPECT_EQ(owner.runScript("runs"), "1");
    EXPECT_EQ(owner.runScript("try { t.abort() } catch (e) { e.message }"), "Invalid native object for 'this'");

    owner.runScript("var self = owner.createTimer('self.abort(); \"keep\"', 0)");
    tick(2);
    EXPECT_EQ(owner.liveTimerCount(), 0u);
}

TEST_F(DukglueContextOwnerTest, TimersOutliveTheContextAndEndWithoutOne)
{
    owner.runScript("owner.createTimer('1', 0)");
    owner.destroyContext();
    EXPECT_EQ(owner.liveTimerCount(), 1u);
    tick();
    EXPECT_EQ(owner.liveTimerCount(), 0u);
}

TEST_F(DukglueContextOwnerTest, ANativeExceptionEndsTheScriptSilentlyAndTheContextGoesOn)
{
    Script::registerFunction(owner.getContext(), "explode", []() { throw std::runtime_error("native"); });
    EXPECT_EQ(owner.runScript("var after = 1; explode(); after = 2; 'done'"), "");
    EXPECT_EQ(alerts.count(), 0u);
    EXPECT_EQ(owner.runScript("after"), "1");
    EXPECT_EQ(owner.runScript("1+1"), "2");
}

TEST_F(DukglueContextOwnerTest, RunawayScriptsEndInABoxNotACrash)
{
    owner.setScriptMemoryLimit(std::size_t(4) << 20);
    owner.createContext();
    EXPECT_EQ(owner.runScript("function f() { f(); } f()"), "");
    EXPECT_EQ(owner.runScript("var s = 'x'; while (s.length < 65536) s += s;"
                              "var hoard = []; while (true) hoard.push(s + hoard.length);"),
              "");
    const auto shown = alerts.alerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message.rfind("RangeError", 0), 0u) << shown[0].message;
    EXPECT_NE(shown[1].message.find("alloc failed"), std::string::npos) << shown[1].message;
    EXPECT_EQ(owner.runScript("hoard = null; 1+1"), "2");
}

TEST_F(DukglueContextOwnerTest, AFatalInterpreterErrorShowsABoxAndLeavesNoContext)
{
    duk_context* old = owner.getContext();
    Script::registerFunction(old, "breakDown", [old]() { duk_fatal(old, "internal failure"); });
    EXPECT_EQ(owner.runScript("breakDown(); 'unreachable'"), "");
    EXPECT_EQ(alertMessages(), "Script Error|internal failure;");
    EXPECT_EQ(owner.getContext(), nullptr);
    // A handle kept by a caller stays harmless until the next context is made.
    EXPECT_EQ(Script::evaluate(old, "1").completion, Script::Completion::unavailable);

    owner.createContext();
    EXPECT_EQ(owner.runScript("1+1"), "2");
}

TEST_F(DukglueContextOwnerTest, DataReachesAScriptFunctionAsAValueNeverAsCode)
{
    owner.runScript(
        "var injected = false; function alarm() { injected = true; }"
        "var plugin = { uids: [], whenPanelPresetChanged: function (uid) { this.uids.push(uid); } }");
    const std::string uid = "\");alarm();(\"";
    owner.callScriptFunction("plugin.whenPanelPresetChanged", uid);
    EXPECT_EQ(owner.runScript("plugin.uids[0]"), uid);
    EXPECT_EQ(owner.runScript("injected"), "false");
    EXPECT_EQ(alerts.count(), 0u);

    // A missing handler fails like the evaluated call would: one box.
    owner.callScriptFunction("plugin.whenMissing", uid);
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts().front().title, "Script Error");
}

TEST_F(DukglueContextOwnerTest, DestroyingTheContextInsideOneOfItsScriptsIsSafe)
{
    Script::registerFunction(owner.getContext(), "reload", [this]() { owner.destroyContext(); });
    // The script finishes in the heap it started in; that heap goes afterwards.
    EXPECT_EQ(owner.runScript("var old = 1; reload(); 'finished'"), "finished");
    EXPECT_EQ(owner.getContext(), nullptr);
    owner.createContext();
    EXPECT_EQ(owner.runScript("typeof old"), "undefined");
}

TEST_F(DukglueContextOwnerTest, AFolderRunsItsJsFilesOnly)
{
    TestSupport::TemporaryFolder folder;
    folder.write("scripts/a.js", "ran.push('a');");
    folder.write("scripts/b.JS", "ran.push('upper');");
    folder.write("scripts/c.json", "ran.push('json');");
    folder.write("scripts/d.js", "throw new Error('d failed');");
    folder.write("scripts/e.js", "ran.push('e');");
    folder.write("scripts/sub/f.js", "ran.push('f');");
    auto fileSystem = Znt::FileSystem::open(folder.path().string());
    ASSERT_NE(fileSystem, nullptr);

    owner.runScript("var ran = []");
    owner.runAllScriptsInFolder(*fileSystem, "scripts/", false, 0);
    EXPECT_EQ(owner.runScript("ran.slice().sort().join()"), "a,e");
    EXPECT_EQ(alertMessages(), "Script Error|Error: d failed;");

    owner.runScript("ran = []");
    owner.runAllScriptsInFolder(*fileSystem, "scripts/", false, -1);
    EXPECT_EQ(owner.runScript("ran.slice().sort().join()"), "a,e,f");
}

} // namespace
