#pragma once

#include "platform/script/ScriptClass.h"
#include "platform/script/ScriptHeap.h"
#include "platform/script/ScriptValues.h"

#include <duktape.h>

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

// Entering a script heap from native code: evaluating text, calling script
// functions and methods, setting globals, invalidating native objects. Every one
// of these is guarded: script errors come back as results, C++ exceptions thrown by
// bound native code end the evaluation silently, and a fatal interpreter error
// abandons the heap instead of ending the process.
namespace Platform::Script {

/** How an evaluation or a script function call ended. */
enum class Completion
{
    value,           ///< text is the completion (or return) value converted to a string
    scriptError,     ///< text is the error converted to a string ("Error: boom")
    nativeException, ///< a C++ exception thrown by native code ended it; text is its what()
    fatal,           ///< the interpreter failed fatally and the heap is abandoned; text is the reason
    unavailable      ///< there was no usable heap
};

struct Evaluation
{
    Completion completion = Completion::unavailable;
    std::string text;
};

/**
 * Evaluates source as eval code in the global scope with no file name, so top-level
 * declarations become globals. The completion value comes back as text
 * ("undefined" for undefined).
 */
Evaluation evaluate(duk_context* ctx, std::string_view source);

/**
 * Calls the script function at path (property names separated by dots, looked up
 * from the global object; the object before the last name is this) with args as
 * script values. This is how native code hands data to scripts: the values are
 * never pasted into source text. The return value comes back as text.
 */
template <class... A>
Evaluation callFunction(duk_context* ctx, std::string_view path, const A&... args);

/** How a method call by name ended. */
enum class CallStatus
{
    ok,
    methodMissing,   ///< "Method does not exist"
    notCallable,     ///< "Property is not callable"
    scriptError,     ///< the method threw; message is the error as text
    wrongResult,     ///< the result had the wrong type; message is the binding's argument text
    nativeException, ///< a C++ exception thrown by native code ended it
    unavailable      ///< there was no usable heap
};

template <class R>
struct CallResult
{
    CallStatus status = CallStatus::unavailable;
    std::string message;
    std::conditional_t<std::is_void_v<R>, std::monostate, R> value{};

    bool ok() const noexcept { return status == CallStatus::ok; }
};

/**
 * Calls the method name of the script object of a native object (its filed script
 * object, else a new one with its class prototype) with args, protected. R is the
 * expected result type (void ignores the result).
 */
template <class R = void, class T, class... A>
CallResult<R> callMethod(duk_context* ctx, T* object, const char* name, const A&... args);

/** Sets a global variable to a converted native value (a number, text, bound object, nullptr ...). */
template <class T>
bool setGlobal(duk_context* ctx, const char* name, const T& value);

/**
 * Cuts the script object of a native object loose: its link is cleared and it is
 * no longer found for the pointer, so calls through it raise "Invalid native object
 * for 'this'" and the next time the pointer reaches a script it gets a new object.
 * Call it before a bound native object dies (or when a script asks to forget it).
 */
template <class T>
void invalidate(duk_context* ctx, T* object);

/** True when the native object currently has a script object. */
template <class T>
bool hasScriptObject(duk_context* ctx, T* object);

/** Two full garbage-collection passes (the second frees what the first's finalizers let go). */
void collectGarbage(duk_context* ctx);

namespace Detail {

// Saves the native-exception record of an outer evaluation and clears it for this
// one; the outer record comes back at the end.
class NativeFailureScope
{
public:
    explicit NativeFailureScope(Heap& heap) noexcept : heap_(heap), outer_(heap.nativeFailure())
    {
        heap_.setNativeFailure({});
    }
    ~NativeFailureScope() { heap_.setNativeFailure(outer_); }

    NativeFailureScope(const NativeFailureScope&) = delete;
    NativeFailureScope& operator=(const NativeFailureScope&) = delete;

private:
    Heap& heap_;
    Heap::NativeFailure outer_;
};

/** The text of the value on the stack top, popped; guarded. */
std::string popText(Heap& heap, duk_context* ctx);

/** Finishes a guarded call that left one value (result or error) on the stack top. */
Evaluation finishCall(Heap& heap, duk_context* ctx, Status status, bool threw);

/** Pushes the function at path and its this object below it; raises on a missing step. */
void pushPath(duk_context* ctx, std::string_view path);

void detachIfBound(Heap& heap, duk_context* ctx, const ClassRecord& record, void* ptr) noexcept;
bool isBound(Heap& heap, duk_context* ctx, const ClassRecord& record, void* ptr) noexcept;

template <class... A>
using PreparedArgs = std::tuple<typename Result<ValueType<A>>::Prepared...>;

template <class... A, std::size_t... I>
void pushArguments(duk_context* ctx, const PreparedArgs<A...>& prepared, std::index_sequence<I...>, const A&... args)
{
    static_cast<void>(ctx), static_cast<void>(prepared);
    (Result<ValueType<A>>::push(ctx, std::get<I>(prepared), args), ...);
}

} // namespace Detail

template <class... A>
Evaluation callFunction(duk_context* ctx, std::string_view path, const A&... args)
{
    Evaluation result;
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return result;
    Detail::PreparedArgs<A...> prepared;
    try
    {
        prepared = Detail::PreparedArgs<A...>{Result<ValueType<A>>::prepare(*heap)...};
    }
    catch (...)
    {
        result.completion = Completion::nativeException;
        return result;
    }
    Detail::NativeFailureScope scope(*heap);
    bool threw = false;
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        Detail::pushPath(c, path);
        Detail::pushArguments<A...>(c, prepared, std::index_sequence_for<A...>{}, args...);
        threw = duk_pcall_method(c, static_cast<duk_idx_t>(sizeof...(A))) != DUK_EXEC_SUCCESS;
        return 1;
    };
    const Status status = heap->run(ctx, body, 0, 1);
    return Detail::finishCall(*heap, ctx, status, threw);
}

template <class R, class T, class... A>
CallResult<R> callMethod(duk_context* ctx, T* object, const char* name, const A&... args)
{
    static_assert(!std::is_pointer_v<R> || std::is_class_v<std::remove_pointer_t<R>>,
                  "text results are read as std::string");
    CallResult<R> result;
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return result;
    ClassRecord* record = nullptr;
    Detail::PreparedArgs<A...> prepared;
    try
    {
        record = &heap->classFor<std::remove_const_t<T>>();
        prepared = Detail::PreparedArgs<A...>{Result<ValueType<A>>::prepare(*heap)...};
    }
    catch (...)
    {
        result.status = CallStatus::nativeException;
        return result;
    }
    Detail::NativeFailureScope scope(*heap);
    CallStatus status = CallStatus::ok;
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        Detail::pushNative(c, *record, const_cast<void*>(static_cast<const void*>(object)));
        duk_get_prop_string(c, -1, name);
        if (duk_is_undefined(c, -1))
        {
            status = CallStatus::methodMissing;
            return 0;
        }
        if (!duk_is_callable(c, -1))
        {
            status = CallStatus::notCallable;
            return 0;
        }
        duk_dup(c, -2);
        Detail::pushArguments<A...>(c, prepared, std::index_sequence_for<A...>{}, args...);
        if (duk_pcall_method(c, static_cast<duk_idx_t>(sizeof...(A))) != DUK_EXEC_SUCCESS)
            status = CallStatus::scriptError;
        return 1;
    };
    const Status ran = heap->run(ctx, body, 0, 1);
    if (ran == Status::fatal || ran == Status::unavailable)
    {
        result.status = CallStatus::unavailable;
        return result;
    }
    if (ran == Status::error)
        status = CallStatus::scriptError;

    switch (status)
    {
    case CallStatus::methodMissing:
        duk_pop(ctx);
        result.message = "Method does not exist";
        break;
    case CallStatus::notCallable:
        duk_pop(ctx);
        result.message = "Property is not callable";
        break;
    case CallStatus::scriptError: result.message = Detail::popText(*heap, ctx); break;
    default:
        if constexpr (!std::is_void_v<R>)
        {
            CallOutcome outcome;
            if (!Argument<ValueType<R>>::read(*heap, ctx, -1, -1, result.value, outcome))
            {
                status = outcome.kind == CallOutcome::Kind::raise ? CallStatus::wrongResult : CallStatus::scriptError;
                result.message = outcome.kind == CallOutcome::Kind::raise ? outcome.message() : std::string();
                if (outcome.kind == CallOutcome::Kind::rethrow)
                    result.message = Detail::popText(*heap, ctx);
            }
        }
        duk_pop(ctx);
        break;
    }
    result.status = status;
    if (heap->nativeFailure().pending)
    {
        result.status = CallStatus::nativeException;
        result.message = heap->nativeFailure().what;
    }
    return result;
}

template <class T>
bool setGlobal(duk_context* ctx, const char* name, const T& value)
{
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return false;
    using Value = ValueType<T>;
    try
    {
        const auto prepared = Result<Value>::prepare(*heap);
        auto body = [&](duk_context* c) noexcept -> duk_ret_t {
            Result<Value>::push(c, prepared, value);
            duk_put_global_string(c, name);
            return 0;
        };
        return heap->run(ctx, body) == Status::ok;
    }
    catch (...)
    {
        return false;
    }
}

template <class T>
void invalidate(duk_context* ctx, T* object)
{
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr || object == nullptr)
        return;
    if (const ClassRecord* record = heap->findClass(typeid(std::remove_const_t<T>)))
        Detail::detachIfBound(*heap, ctx, *record, const_cast<void*>(static_cast<const void*>(object)));
}

template <class T>
bool hasScriptObject(duk_context* ctx, T* object)
{
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr || object == nullptr)
        return false;
    const ClassRecord* record = heap->findClass(typeid(std::remove_const_t<T>));
    return record != nullptr &&
           Detail::isBound(*heap, ctx, *record, const_cast<void*>(static_cast<const void*>(object)));
}

} // namespace Platform::Script
