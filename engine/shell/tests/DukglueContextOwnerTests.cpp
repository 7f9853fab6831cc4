/*
 * Runs scripts in a DukglueContextOwner and checks the text they give back, the alert boxes they
 * cause and the life of their timers. The fixture makes the context, binds the owner to the global
 * "owner" and records boxes in a sink instead of showing them. Timers advance only when a test
 * calls tick(), so their tests don't depend on real time. A failed script gives an empty string,
 * as does one whose value is empty, so the tests tell the two apart by the number of boxes.
 */
#include "engine/project/filesystem/FileSystem.h"
#include "engine/shell/script/DukglueContextOwner.h"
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
        // The cast is unchecked: it holds only while the owner's script timer runs on a
        // ManualTimerDriver in tests.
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

    // Declared before the owner, so the sink is built first and destroyed last and is there for
    // the owner's whole life.
    TestSupport::RecordingAlertSink alerts;
    DukglueContextOwner owner;
};

TEST_F(DukglueContextOwnerTest, scripts_give_their_completion_value_and_errors_show_one_box)
{
    EXPECT_EQ(owner.runScript("1+1"), "2");
    // A statement without a value gives the text "undefined", which differs from the empty string
    // of a script that failed.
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

TEST_F(DukglueContextOwnerTest, without_a_context_nothing_runs)
{
    owner.destroyContext();
    EXPECT_EQ(owner.getContext(), nullptr);
    EXPECT_EQ(owner.runScript("1+1"), "");
    EXPECT_EQ(owner.callScriptFunction("f", 1), "");
    // Destroying twice is allowed; the second call finds no context and shows no box.
    owner.destroyContext();
    EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(DukglueContextOwnerTest, a_new_context_forgets_the_old_globals)
{
    owner.runScript("var kept = 1");
    owner.destroyContext();
    owner.createContext();
    EXPECT_EQ(owner.runScript("typeof kept"), "undefined");
    // The built-in functions must be registered again for each new context, since they live in its
    // global object.
    EXPECT_EQ(owner.runScript("typeof alert + typeof sleep"), "functionfunction");
}

TEST_F(DukglueContextOwnerTest, the_global_functions_check_their_arguments_with_the_binding_texts)
{
    struct Case
    {
        const char* call;
        const char* message;
    };
    // The texts are compared exactly, including the difference between "std::string" for the
    // global functions and "string" for the owner's createTimer.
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
        // Comparing with the count before the call shows that each bad call causes exactly one
        // box.
        ASSERT_EQ(alerts.count(), before + 1) << c.call;
        EXPECT_EQ(alerts.alerts().back().message, c.message) << c.call;
    }
}

TEST_F(DukglueContextOwnerTest, alert_uses_the_process_wide_title_and_alertEx_its_own)
{
    // The title is static and would leak into later tests of the same process, so the old one is
    // put back before anything is checked.
    const std::string previous = DukglueContextOwner::getAlertTitle();
    DukglueContextOwner::setAlertTitle("Zentra");
    owner.runScript("alert('hello')");
    DukglueContextOwner::setAlertTitle("Vantor FX");
    owner.runScript("alert('again')");
    DukglueContextOwner::setAlertTitle(previous);

    // The sink answers with button 2, and alertEx hands that index to the script as its value.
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
    // Of four labels only the first three reach the box. The level 5 of the next call arrives as
    // 0, while level 1 above passes unchanged.
    EXPECT_EQ(shown[2].buttons, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(shown[3].level, 0u);
}

TEST_F(DukglueContextOwnerTest, sleep_blocks_only_for_positive_times)
{
    const auto start = std::chrono::steady_clock::now();
    owner.runScript("sleep(0); sleep(-5)");
    // A negative time must return at once as well, not turn into a very long unsigned wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    owner.runScript("sleep(30)");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(DukglueContextOwnerTest, a_timer_fires_at_the_first_tick_its_interval_has_passed)
{
    owner.runScript("var fired = []; var now = 0; var t = owner.createTimer('fired.push(now); 1', 250)");
    for (int i = 1; i <= 7; ++i)
    {
        // The script's "now" is set before the tick so that each firing records the time of its
        // own tick. With 250 ms the first firing comes at 300, and the next interval counts from
        // there: 550 is reached at tick 600. Counting from the due time would have given 500. The
        // trailing "1" is a non-empty value, which keeps the timer alive.
        owner.runScript("now = " + std::to_string(i * 100));
        tick();
    }
    EXPECT_EQ(owner.runScript("fired.join()"), "300,600");
    EXPECT_EQ(owner.liveTimerCount(), 1u);
}

TEST_F(DukglueContextOwnerTest, a_timer_of_zero_ms_fires_at_every_tick_and_ms_can_change)
{
    owner.runScript("var count = 0; var t = owner.createTimer('++count', 0)");
    tick(3);
    EXPECT_EQ(owner.runScript("count"), "3");
    owner.runScript("t.ms = 300");
    EXPECT_EQ(owner.runScript("t.ms"), "300");
    // Two ticks make 200 ms, short of the new 300, so the count stays at 3 until the third tick.
    tick(2);
    EXPECT_EQ(owner.runScript("count"), "3");
    tick();
    EXPECT_EQ(owner.runScript("count"), "4");
}

TEST_F(DukglueContextOwnerTest, a_timer_ends_when_its_firing_yields_an_empty_text)
{
    owner.runScript("var once = 0; var t = owner.createTimer('++once; \"\"', 0)");
    // The first firing yields "" and removes the timer, so the other two ticks find nothing to
    // run. The script's variable t remains, but using it throws because its native object is gone.
    tick(3);
    EXPECT_EQ(owner.runScript("once"), "1");
    EXPECT_EQ(owner.liveTimerCount(), 0u);
    EXPECT_EQ(owner.runScript("try { t.ms } catch (e) { e.message }"), "Invalid native object for 'this'");
}

TEST_F(DukglueContextOwnerTest, a_throwing_timer_shows_one_box_and_ends)
{
    owner.runScript("owner.createTimer('throw new Error(\"tick trouble\")', 100)");
    // An error ends the timer at its first firing, so four ticks still give one box.
    tick(4);
    EXPECT_EQ(alertMessages(), "Script Error|Error: tick trouble;");
    EXPECT_EQ(owner.liveTimerCount(), 0u);
}

TEST_F(DukglueContextOwnerTest, a_timer_without_code_calls_its_tick_method)
{
    owner.runScript("var ticks = 0; var t = owner.createTimer('', 0);"
                    "t.tick = function () { ++ticks; return ticks < 3 ? 'again' : ''; }");
    // The method returns 'again' twice and '' on its third call, which ends the timer; the last
    // two ticks do nothing.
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

TEST_F(DukglueContextOwnerTest, a_failing_tick_stays_scheduled_without_a_box_and_holds_back_later_timers)
{
    // Returning 5 instead of a string counts as a failure. Unlike a throw in a timer's code, it
    // neither ends the timer nor shows a box.
    owner.runScript("var bad = 0, later = 0;"
                    "var t = owner.createTimer('', 0); t.tick = function () { ++bad; return 5; };"
                    "owner.createTimer('++later', 0)");
    tick(3);
    EXPECT_EQ(owner.runScript("bad"), "3");
    // The failure ends the main timer's pass, so the timer after it waits.
    EXPECT_EQ(owner.runScript("later"), "0");
    EXPECT_EQ(owner.liveTimerCount(), 2u);
    EXPECT_EQ(alerts.count(), 0u);

    // A timer with neither code nor a tick method fails in the same way and still blocks the pass.
    // Only after abort() does the second timer run, so "later" ends at 1 and not 2.
    owner.runScript("t.tick = undefined");
    tick();
    EXPECT_EQ(owner.liveTimerCount(), 2u);
    owner.runScript("t.abort()");
    tick();
    EXPECT_EQ(owner.runScript("later"), "1");
}

TEST_F(DukglueContextOwnerTest, an_aborted_timer_is_gone_even_when_it_aborts_itself)
{
    owner.runScript("var runs = 0; var t = owner.createTimer('++runs', 0)");
    tick();
    owner.runScript("t.abort()");
    EXPECT_EQ(owner.liveTimerCount(), 0u);
    tick(2);
    EXPECT_EQ(owner.runScript("runs"), "1");
    EXPECT_EQ(owner.runScript("try { t.abort() } catch (e) { e.message }"), "Invalid native object for 'this'");

    // The timer is removed while its own code runs, and the non-empty "keep" that follows must not
    // bring it back.
    owner.runScript("var self = owner.createTimer('self.abort(); \"keep\"', 0)");
    tick(2);
    EXPECT_EQ(owner.liveTimerCount(), 0u);
}

TEST_F(DukglueContextOwnerTest, timers_outlive_the_context_and_end_without_one)
{
    owner.runScript("owner.createTimer('1', 0)");
    // The timer belongs to the owner and not to the context, so it is still counted here; the next
    // tick finds no context and drops it.
    owner.destroyContext();
    EXPECT_EQ(owner.liveTimerCount(), 1u);
    tick();
    EXPECT_EQ(owner.liveTimerCount(), 0u);
}

TEST_F(DukglueContextOwnerTest, a_native_exception_ends_the_script_silently_and_the_context_goes_on)
{
    Script::registerFunction(owner.getContext(), "explode", []() { throw std::runtime_error("native"); });
    // The exception stops the script at the call, so "after" keeps the 1 assigned before it.
    EXPECT_EQ(owner.runScript("var after = 1; explode(); after = 2; 'done'"), "");
    EXPECT_EQ(alerts.count(), 0u);
    EXPECT_EQ(owner.runScript("after"), "1");
    EXPECT_EQ(owner.runScript("1+1"), "2");
}

TEST_F(DukglueContextOwnerTest, runaway_scripts_end_in_a_box_not_a_crash)
{
    // The limit is 4 MiB, and the context is made anew after setting it so that the scripts run
    // under it.
    owner.setScriptMemoryLimit(std::size_t(4) << 20);
    owner.createContext();
    EXPECT_EQ(owner.runScript("function f() { f(); } f()"), "");
    // The string doubles up to 65536 characters, and adding the array's length makes each entry a
    // different string that needs its own memory. About 64 of them fill 4 MiB. Setting hoard to
    // null below frees enough to go on in the same context.
    EXPECT_EQ(owner.runScript("var s = 'x'; while (s.length < 65536) s += s;"
                              "var hoard = []; while (true) hoard.push(s + hoard.length);"),
              "");
    const auto shown = alerts.alerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message.rfind("RangeError", 0), 0u) << shown[0].message;
    EXPECT_NE(shown[1].message.find("alloc failed"), std::string::npos) << shown[1].message;
    EXPECT_EQ(owner.runScript("hoard = null; 1+1"), "2");
}

TEST_F(DukglueContextOwnerTest, a_fatal_interpreter_error_shows_a_box_and_leaves_no_context)
{
    duk_context* old = owner.getContext();
    // duk_fatal does not return to its caller, so the rest of the script can't run and the owner
    // ends up without a context.
    Script::registerFunction(old, "breakDown", [old]() { duk_fatal(old, "internal failure"); });
    EXPECT_EQ(owner.runScript("breakDown(); 'unreachable'"), "");
    EXPECT_EQ(alertMessages(), "Script Error|internal failure;");
    EXPECT_EQ(owner.getContext(), nullptr);
    // A handle kept by a caller stays harmless until the next context is made.
    EXPECT_EQ(Script::evaluate(old, "1").completion, Script::Completion::unavailable);

    owner.createContext();
    EXPECT_EQ(owner.runScript("1+1"), "2");
}

TEST_F(DukglueContextOwnerTest, data_reaches_a_script_function_as_a_value_never_as_code)
{
    owner.runScript("var injected = false; function alarm() { injected = true; }"
                    "var plugin = { uids: [], whenPanelPresetChanged: function (uid) { this.uids.push(uid); } }");
    // Pasted into source text, this value would close the string and call alarm(). Passed as an
    // argument it must arrive unchanged and leave "injected" false.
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

TEST_F(DukglueContextOwnerTest, destroying_the_context_inside_one_of_its_scripts_is_safe)
{
    // The callback clears the owner's context while runScript is still using it, so the heap has
    // to last until the script has returned its value.
    Script::registerFunction(owner.getContext(), "reload", [this]() { owner.destroyContext(); });
    // The script finishes in the heap it started in; that heap goes afterwards.
    EXPECT_EQ(owner.runScript("var old = 1; reload(); 'finished'"), "finished");
    EXPECT_EQ(owner.getContext(), nullptr);
    owner.createContext();
    EXPECT_EQ(owner.runScript("typeof old"), "undefined");
}

TEST_F(DukglueContextOwnerTest, a_folder_runs_its_js_files_only)
{
    TestSupport::TemporaryFolder folder;
    // The names test the filter: "b.JS" shows that the extension's case matters, "c.json" that
    // starting with ".js" is not enough, and d.js that a failing script doesn't stop the ones
    // after it.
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
    // Sorting a copy makes the check independent of the order in which the folder's files are run.
    EXPECT_EQ(owner.runScript("ran.slice().sort().join()"), "a,e");
    EXPECT_EQ(alertMessages(), "Script Error|Error: d failed;");

    owner.runScript("ran = []");
    // Depth -1 also reaches scripts/sub, which depth 0 left out. The failing d.js runs again here,
    // so the boxes were checked before this call.
    owner.runAllScriptsInFolder(*fileSystem, "scripts/", false, -1);
    EXPECT_EQ(owner.runScript("ran.slice().sort().join()"), "a,e,f");
}

} // namespace
