/*
 * Checks the heap and its evaluate function: how results and errors become text, how memory and
 * recursion limits stop a script, and how C++ exceptions and fatal interpreter errors are
 * contained. Each test makes its own heap, so one that is exhausted or abandoned cannot affect the
 * next. After a failure most tests evaluate something small in the same heap, to show whether it
 * can still be used.
 */
#include "platform/script/Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace Platform::Script;

// Without an argument the limit is the one a default HeapOptions holds. A failed creation is
// recorded, but the null pointer is still returned to the caller.
std::unique_ptr<Heap> makeHeap(std::size_t memoryLimit = HeapOptions{}.memoryLimit)
{
    HeapOptions options;
    options.memoryLimit = memoryLimit;
    auto heap = Heap::create(options);
    EXPECT_NE(heap, nullptr);
    return heap;
}

TEST(ScriptHeap, EvaluationGivesTheCompletionValueAsText)
{
    auto heap = makeHeap();
    duk_context* ctx = heap->context();
    struct Case
    {
        const char* source;
        Completion completion;
        const char* text;
    };
    // A declaration has no completion value, so "var x" gives the text undefined, while an empty
    // string gives empty text. A thrown value need not be an Error: throwing 'plain' reports just
    // that text.
    const Case cases[] = {
        {"1+1", Completion::value, "2"},
        {"var x", Completion::value, "undefined"},
        {"''", Completion::value, ""},
        {"'a' + 'b'", Completion::value, "ab"},
        {"throw new Error('boom')", Completion::scriptError, "Error: boom"},
        {"throw 'plain'", Completion::scriptError, "plain"},
        {"this is not javascript", Completion::scriptError, "SyntaxError: unterminated statement (line 1)"},
        // A value whose toString throws still comes back as text.
        {"({ toString: function () { throw new Error('x'); } })", Completion::value, "Error: x"},
    };
    for (const Case& c : cases)
    {
        const Evaluation result = evaluate(ctx, c.source);
        EXPECT_EQ(result.completion, c.completion) << c.source;
        EXPECT_EQ(result.text, c.text) << c.source;
    }
    EXPECT_EQ(duk_get_top(ctx), 0);
}

TEST(ScriptHeap, TopLevelDeclarationsBecomeGlobals)
{
    auto heap = makeHeap();
    evaluate(heap->context(), "var counter = 1; function bump() { return ++counter; }");
    // counter starts at 1 in an earlier evaluation, so two bumps give 2 and then 3, and the last
    // one is the result.
    EXPECT_EQ(evaluate(heap->context(), "bump(); bump()").text, "3");
}

TEST(ScriptHeap, AScriptThatExhaustsMemoryIsStoppedWithAnErrorAndTheHeapRecovers)
{
    // 4 << 20 is 4194304 bytes, or 4 MiB.
    auto heap = makeHeap(std::size_t(4) << 20);
    duk_context* ctx = heap->context();
    // Doubling takes s from 1 to 65536 characters in 16 steps. Appending hoard.length makes each
    // pushed string different; duktape shares equal strings, so pushing s alone would add almost
    // nothing. At least 64 KiB per entry uses up 4 MiB in fewer than 64 pushes.
    const Evaluation result = evaluate(ctx,
                                       "var s = 'x'; while (s.length < 65536) s += s;"
                                       "var hoard = []; while (true) hoard.push(s + hoard.length);");
    EXPECT_EQ(result.completion, Completion::scriptError);
    EXPECT_NE(result.text.find("alloc failed"), std::string::npos) << result.text;
    EXPECT_LE(heap->bytesInUse(), heap->memoryLimit());

    // hoard is a global and outlives the failed run, so its strings can be reclaimed only after
    // this assignment.
    EXPECT_EQ(evaluate(ctx, "hoard = null; 1+1").text, "2");
    collectGarbage(ctx);
    EXPECT_LT(heap->bytesInUse(), heap->memoryLimit() / 2);
}

TEST(ScriptHeap, UnboundedRecursionIsStoppedWithAnError)
{
    auto heap = makeHeap();
    duk_context* ctx = heap->context();
    struct Case
    {
        const char* source;
        const char* error;
    };
    // The cases share one heap, so each of them also shows that it recovered from the one before.
    const Case cases[] = {
        {"function f() { f(); } f()", "RangeError"},
        // Through the interpreter's own native functions (C recursion).
        {"function g() { return [1].map(g); } g()", "RangeError"},
        {"var o = {}; o.toString = function () { return String(o); }; String(o)", "RangeError"},
    };
    for (const Case& c : cases)
    {
        const Evaluation result = evaluate(ctx, c.source);
        EXPECT_EQ(result.completion, Completion::scriptError) << c.source;
        EXPECT_EQ(result.text.rfind(c.error, 0), 0u) << c.source << " -> " << result.text;
    }
    EXPECT_EQ(evaluate(ctx, "1+1").text, "2");
}

TEST(ScriptHeap, RecursionThroughBoundNativeCodeIsStoppedWithAnError)
{
    auto heap = makeHeap();
    duk_context* ctx = heap->context();
    // A native function that evaluates script text, called by that text: the way a
    // cross-instance call can reach its own instance again.
    registerFunction(ctx, "evalAgain", [ctx](const std::string& code) {
        const Evaluation inner = evaluate(ctx, code);
        return inner.completion == Completion::value ? inner.text : "error: " + inner.text;
    });
    // code holds the call that evaluates code again, so each level starts another one until a
    // limit stops it.
    const Evaluation result = evaluate(ctx, "var code = 'evalAgain(code)'; evalAgain(code)");
    EXPECT_EQ(result.completion, Completion::value);
    EXPECT_NE(result.text.find("RangeError"), std::string::npos) << result.text;

    // Here the nested text is returned without looking at the completion; what counts is that the
    // outer script goes on to 'survived'.
    registerFunction(ctx, "callBack", [ctx]() { return evaluate(ctx, "callBack()").text; });
    EXPECT_EQ(evaluate(ctx, "callBack(); 'survived'").text, "survived");
    EXPECT_EQ(evaluate(ctx, "1+1").text, "2");
}

TEST(ScriptHeap, ANativeExceptionEndsTheEvaluationSilentlyAndTheHeapStaysUsable)
{
    auto heap = makeHeap();
    duk_context* ctx = heap->context();
    registerFunction(ctx, "explode", []() -> int { throw std::runtime_error("native trouble"); });
    registerFunction(ctx, "harmless", []() { return 1; });

    Evaluation result = evaluate(ctx, "var after = 'no'; explode(); after = 'yes'");
    EXPECT_EQ(result.completion, Completion::nativeException);
    EXPECT_EQ(result.text, "native trouble");
    // The assignment after explode() never ran, so the variable keeps its first value.
    EXPECT_EQ(evaluate(ctx, "after").text, "no");

    // A script that catches it cannot go on calling native code.
    result = evaluate(ctx, "try { explode(); } catch (e) {} after = harmless(); 'went on'");
    EXPECT_EQ(result.completion, Completion::nativeException);
    EXPECT_EQ(evaluate(ctx, "after").text, "no");

    // The block on native calls ends with the evaluation that caused it, so here harmless()
    // returns 1 again and the sum is 2.
    EXPECT_EQ(evaluate(ctx, "harmless() + 1").text, "2");
    EXPECT_EQ(duk_get_top(ctx), 0);
}

TEST(ScriptHeap, ANativeExceptionInANestedEvaluationStaysInIt)
{
    auto heap = makeHeap();
    duk_context* ctx = heap->context();
    registerFunction(ctx, "explode", []() { throw std::logic_error("inner"); });
    // Turns the inner completion into plain text, so the outer script sees a normal return value
    // and no pending exception.
    registerFunction(ctx, "runInner", [ctx](const std::string& code) {
        return evaluate(ctx, code).completion == Completion::nativeException ? std::string("inner failed")
                                                                             : std::string("inner ran");
    });
    const Evaluation result = evaluate(ctx, "runInner('explode()') + ', outer goes on'");
    EXPECT_EQ(result.completion, Completion::value);
    EXPECT_EQ(result.text, "inner failed, outer goes on");
}

TEST(ScriptHeap, AFatalInterpreterErrorAbandonsTheHeapInsteadOfEndingTheProcess)
{
    auto heap = makeHeap();
    duk_context* ctx = heap->context();
    registerFunction(ctx, "breakDown", [ctx]() {
        // What duktape does on an internal failure: it never returns.
        duk_fatal(ctx, "internal failure");
    });
    const Evaluation result = evaluate(ctx, "breakDown(); 'unreachable'");
    EXPECT_EQ(result.completion, Completion::fatal);
    EXPECT_EQ(result.text, "internal failure");
    EXPECT_TRUE(heap->isAbandoned());

    // Once the heap is abandoned, evaluating, registering and setting globals are all refused
    // without entering the interpreter's normal path again.
    EXPECT_EQ(evaluate(ctx, "1+1").completion, Completion::unavailable);
    EXPECT_FALSE(registerFunction(ctx, "late", []() {}));
    EXPECT_FALSE(setGlobal(ctx, "x", 1));
    heap.reset(); // an abandoned heap is left alone, not destroyed
}

TEST(ScriptHeap, AFailedGuardedStepReportsTheScriptError)
{
    auto heap = makeHeap();
    const Status status = heap->run(
        heap->context(),
        [](duk_context* c) noexcept -> duk_ret_t {
            duk_push_undefined(c);
            // Index -1 is the undefined value pushed just above.
            duk_get_prop_string(c, -1, "missing"); // reading from undefined throws
            return 0;
        },
        0, 1);
    EXPECT_EQ(status, Status::error);
    // On failure the error object is left on top of the stack, so the caller can inspect it and
    // must pop it.
    EXPECT_TRUE(duk_is_error(heap->context(), -1));
    duk_pop(heap->context());
}

TEST(ScriptHeap, GlobalsAreSetFromNativeValues)
{
    auto heap = makeHeap();
    duk_context* ctx = heap->context();
    EXPECT_TRUE(setGlobal(ctx, "Cutoff", 3));
    EXPECT_TRUE(setGlobal(ctx, "title", std::string("Zentra")));
    EXPECT_TRUE(setGlobal(ctx, "window", nullptr));
    EXPECT_TRUE(setGlobal(ctx, "flag", true));
    // join writes null as an empty field, which explains the two commas in a row. The next check
    // tells a real null from undefined or an empty string.
    EXPECT_EQ(evaluate(ctx, "[Cutoff, title, window, flag].join()").text, "3,Zentra,,true");
    EXPECT_EQ(evaluate(ctx, "window === null").text, "true");
}

} // namespace
