/*
 * Checks calls that start in native code and enter scripts: callFunction reaches a function by its
 * dotted path, and callMethod calls a named method on the script object of a native pointer and
 * converts the result to a C++ type. A test usually installs script functions through eval, makes
 * the native call, then compares the reported outcome and text. Both sides share the fixture's
 * panel, so a method that a script puts on thePanel() is the one callMethod finds.
 */
#include "platform/script/Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Platform::Script;

struct Panel
{
    virtual ~Panel() = default;
    int clicks = 0;
};

class ScriptCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        heap = Heap::create();
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();
        ASSERT_TRUE(registerProperty<Panel>(
            ctx, "clicks", [](Panel& p) { return p.clicks; }, nullptr));
        ASSERT_TRUE(registerFunction(ctx, "thePanel", [this]() { return &panel; }));
        ASSERT_TRUE(registerFunction(ctx, "explode", []() { throw std::runtime_error("native trouble"); }));
        ASSERT_TRUE(registerFunction(ctx, "record", [this](const std::string& text) { recorded.push_back(text); }));
    }

    void TearDown() override { EXPECT_EQ(duk_get_top(ctx), 0) << "a call left values on the stack"; }

    // The completion is not checked here, so source that fails returns its error text like any
    // other result.
    std::string eval(const std::string& source) { return evaluate(ctx, source).text; }

    std::unique_ptr<Heap> heap;
    duk_context* ctx = nullptr;
    Panel panel;
    // Filled by the script function record. It stays empty as long as text passed as data is not
    // run as code.
    std::vector<std::string> recorded;
};

TEST_F(ScriptCallsTest, DataHandedToAScriptFunctionArrivesAsTextAndRunsNothing)
{
    eval("var plugin = { seen: [], whenPanelPresetChanged: function (uid) { this.seen.push(uid); return 'ok'; } }");
    // Pasted between double quotes in a source line, this text would close the string, call record
    // and open another string. As an argument it must arrive unchanged.
    const std::string uid = "\");record('injected');(\"";
    const Evaluation result = callFunction(ctx, "plugin.whenPanelPresetChanged", uid);
    EXPECT_EQ(result.completion, Completion::value);
    EXPECT_EQ(result.text, "ok");
    EXPECT_EQ(eval("plugin.seen.length + ':' + plugin.seen[0]"), "1:" + uid);
    EXPECT_TRUE(recorded.empty());

    // Quotes of the other kind and backslashes pass through the same way.
    const std::string tricky = "');record('x');('\\";
    // The trailing backslash would escape a closing quote if the text were pasted into source.
    callFunction(ctx, "plugin.whenPanelPresetChanged", tricky);
    EXPECT_EQ(eval("plugin.seen[1]"), tricky);
    EXPECT_TRUE(recorded.empty());
}

TEST_F(ScriptCallsTest, AFunctionCallReportsScriptErrorsLikeAnEvaluation)
{
    eval("function fails() { throw new Error('bad'); } function add(a, b) { return a + b; }");
    struct Case
    {
        const char* path;
        Completion completion;
        const char* textStart;
    };
    const Case cases[] = {
        {"fails", Completion::scriptError, "Error: bad"},
        {"missing", Completion::scriptError, "TypeError"},
        {"nothing.here", Completion::scriptError, "TypeError"},
        {"explode", Completion::nativeException, "native trouble"},
        {"add", Completion::value, "3"},
    };
    for (const Case& c : cases)
    {
        // Each function gets the same arguments, 1 and 2; add uses them and returns 3, the others
        // ignore them.
        const Evaluation result = callFunction(ctx, c.path, 1, 2);
        EXPECT_EQ(result.completion, c.completion) << c.path;
        // With position 0, rfind can match only at the very start, which makes this a prefix test.
        // The rest of the TypeError text is left open.
        EXPECT_EQ(result.text.rfind(c.textStart, 0), 0u) << c.path << " -> " << result.text;
    }
    EXPECT_EQ(callFunction(ctx, "add", std::string("a"), true).text, "atrue");
}

TEST_F(ScriptCallsTest, AMethodOfANativeObjectIsCalledByNameWithTheOutcomesToldApart)
{
    eval(
        "var p = thePanel();"
        "p.whenClick = function (x, y, other) { return 'clicked ' + x + ',' + y + ' ' + (other === this); };"
        "p.onTimer = function () { return true; };"
        "p.notAFunction = 5;"
        "p.whenBroken = function () { throw new Error('broken'); };"
        "p.whenNumber = function () { return 5; };"
        "p.whenNative = function () { explode(); };");

    // The panel is passed as an argument as well as being the target, so other === this shows that
    // both become the same script object.
    const CallResult<std::string> clicked = callMethod<std::string>(ctx, &panel, "whenClick", 3, 4.5, &panel);
    EXPECT_EQ(clicked.status, CallStatus::ok);
    EXPECT_EQ(clicked.value, "clicked 3,4.5 true");

    const CallResult<bool> timer = callMethod<bool>(ctx, &panel, "onTimer");
    EXPECT_TRUE(timer.ok());
    EXPECT_TRUE(timer.value);

    struct Case
    {
        const char* method;
        CallStatus status;
        const char* message;
    };
    // whenNumber runs without error and fails only when its result 5 is converted to bool. The
    // position -1 in its message is the top of the stack, where the result lies.
    const Case cases[] = {
        {"whenMissing", CallStatus::methodMissing, "Method does not exist"},
        {"notAFunction", CallStatus::notCallable, "Property is not callable"},
        {"whenBroken", CallStatus::scriptError, "Error: broken"},
        {"whenNumber", CallStatus::wrongResult, "Argument -1: expected bool, got number"},
        {"whenNative", CallStatus::nativeException, "native trouble"},
    };
    for (const Case& c : cases)
    {
        const CallResult<bool> result = callMethod<bool>(ctx, &panel, c.method);
        EXPECT_EQ(result.status, c.status) << c.method;
        EXPECT_EQ(result.message, c.message) << c.method;
    }
    // The context must still evaluate normally after all these failures.
    EXPECT_EQ(eval("1+1"), "2");
}

TEST_F(ScriptCallsTest, ANativeObjectWithoutAScriptObjectGetsOneWithItsClassPrototype)
{
    Panel other;
    other.clicks = 4;
    ASSERT_TRUE(registerMethod<Panel>(ctx, "describe", [](Panel& p) { return "panel " + std::to_string(p.clicks); }));
    EXPECT_FALSE(hasScriptObject(ctx, &other));
    // No script object exists for other yet. The call creates one with the Panel prototype, which
    // is how describe is found.
    const CallResult<std::string> result = callMethod<std::string>(ctx, &other, "describe");
    EXPECT_EQ(result.value, "panel 4");
    EXPECT_TRUE(hasScriptObject(ctx, &other));
    // other is a local variable, so its script object is cut loose before it goes out of scope.
    invalidate(ctx, &other);
    EXPECT_FALSE(hasScriptObject(ctx, &other));
}

TEST_F(ScriptCallsTest, ACallOnAnInvalidatedObjectReachesAFreshObject)
{
    eval("thePanel().whenClick = function () { return 'old'; }");
    invalidate(ctx, &panel);
    const CallResult<std::string> result = callMethod<std::string>(ctx, &panel, "whenClick");
    // whenClick was a property of the old script object, not of the prototype, so the fresh object
    // does not have it.
    EXPECT_EQ(result.status, CallStatus::methodMissing);
}

} // namespace
