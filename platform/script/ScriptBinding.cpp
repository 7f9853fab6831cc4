/*
 * Script calls into bound native code arrive at a trampoline here, which finds the NativeCallable
 * stored on the running function object, invokes it and turns the CallOutcome it filled in into a
 * return value or a script error. The read helpers convert arguments and `this` for those
 * callables; on failure they only describe the error in the outcome and answer false, so the
 * longjmp waits until the native frames have returned. The define functions put callables on the
 * global object or on class prototypes. Steps that may run script code or raise errors go through
 * Heap::run.
 */
#include "platform/script/ScriptBinding.h"
#include "platform/script/ScriptNumberArrays.h"

namespace Platform::Script {

// Answers string literals, so an outcome can keep the pointer after the value has been popped and
// the trampoline can still print it.
const char* typeName(duk_context* ctx, duk_idx_t index) noexcept
{
    switch (duk_get_type(ctx, index))
    {
    case DUK_TYPE_NONE: return "none";
    case DUK_TYPE_UNDEFINED: return "undefined";
    case DUK_TYPE_NULL: return "null";
    case DUK_TYPE_BOOLEAN: return "boolean";
    case DUK_TYPE_NUMBER: return "number";
    case DUK_TYPE_STRING: return "string";
    case DUK_TYPE_OBJECT: return "object";
    case DUK_TYPE_BUFFER: return "buffer";
    case DUK_TYPE_POINTER: return "pointer";
    case DUK_TYPE_LIGHTFUNC: return "lightfunc";
    default: return "unknown";
    }
}

namespace Detail {

namespace {

// pushNativeFunction stores the callable's address under this key and trampoline reads it back, so
// both must use the same one.
constexpr const char* callableKey = DUK_HIDDEN_SYMBOL("callable");

// Raising a script error longjmps out of the trampoline: it keeps no object that
// needs destruction, and the native call it made has already returned.
duk_ret_t trampoline(duk_context* ctx, const char* missingCallable)
{
    // The callables belong to the heap, so a missing or closing heap is ruled out before a stored
    // pointer is used.
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr || heap->isClosing())
        return duk_error(ctx, DUK_ERR_ERROR, "%s", "Script engine unavailable");
    // After a native exception the evaluation is over, even if a script caught it.
    if (heap->nativeFailure().pending)
        return duk_error(ctx, DUK_ERR_ERROR, "%s", heap->nativeFailure().what);

    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, callableKey);
    auto* callable = static_cast<NativeCallable*>(duk_get_pointer(ctx, -1));
    // Restores the stack to just the call's arguments, which the callables read by position from
    // slot 0 and whose top they may push a result on.
    duk_pop_2(ctx);
    // duk_get_pointer answers null when the property is absent or holds no pointer, so both cases
    // end here.
    if (callable == nullptr)
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", missingCallable);

    CallOutcome outcome;
    callable->invoke(*heap, ctx, outcome);
    switch (outcome.kind)
    {
    // A C function returning 0 gives the script undefined; returning 1 gives it the value on the
    // stack top.
    case CallOutcome::Kind::nothing: return 0;
    case CallOutcome::Kind::value: return 1;
    case CallOutcome::Kind::raise:
        // Formats may use fewer placeholders than there are values, but must take them in this
        // order: first %d for the index, then %s for the type name.
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, outcome.format, outcome.index, outcome.typeName);
    // The value to throw is already on the stack top, such as the error object invokeNative pushes
    // for a ScriptError.
    case CallOutcome::Kind::rethrow: duk_throw(ctx); return 0;
    case CallOutcome::Kind::nativeException: return duk_error(ctx, DUK_ERR_ERROR, "%s", heap->nativeFailure().what);
    }
    return 0;
}

duk_ret_t memberTrampoline(duk_context* ctx)
{
    return trampoline(ctx, "Method pointer missing?!");
}

duk_ret_t functionTrampoline(duk_context* ctx)
{
    return trampoline(ctx, "what even");
}

// Leaves the new function on the stack for the caller to store. The function holds only the
// callable's address, so the callable must live as long as scripts can call it. With the pointer
// pushed, -2 is the function; storing the property pops the pointer again.
void pushNativeFunction(duk_context* ctx, duk_c_function trampoline, NativeCallable& callable)
{
    duk_push_c_function(ctx, trampoline, callable.arity());
    duk_push_pointer(ctx, &callable);
    duk_put_prop_string(ctx, -2, callableKey);
}

// The side of a property that was registered as missing.
class MissingAccessor final : public NativeCallable
{
public:
    using NativeCallable::NativeCallable;

    // Does not look at `this`, so the message is the same whatever object the property is used on.
    void invoke(Heap&, duk_context*, CallOutcome& outcome) noexcept override
    {
        outcome.raise("Property does not have getter or setter.");
    }
};

// A getter takes no argument and a setter takes the new value, hence 0 and 1. Both objects are
// stateless and static, so they can serve every class and heap without being kept by one.
MissingAccessor missingGetter(0);
MissingAccessor missingSetter(1);

// Reads the array at index element by element: isElement tests the value on the stack
// top, take stores it (and may throw only on allocation). A wrong element raises
// elementFormat with the element's stack slot standing for the argument number.
template <class IsElement, class Take>
bool readArray(Heap& heap, duk_context* ctx, duk_idx_t index, int number, const char* elementFormat,
               CallOutcome& outcome, IsElement isElement, Take take) noexcept
{
    if (!duk_is_array(ctx, index))
    {
        outcome.raise("Argument %d: expected array, got %s", number, typeName(ctx, index));
        return false;
    }
    // The body pushes values, which would shift a relative index: with three values on the stack,
    // -1 becomes 2, whereas after the next push -1 would mean the element.
    index = duk_normalize_index(ctx, index);
    bool wrongElement = false;
    bool outOfMemory = false;
    // Elements may be accessors that run script code, so they are read guarded.
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        // The length is read once. An accessor that shortens the array meanwhile, or a hole as in
        // [1,,3], normally yields undefined, which isElement then refuses.
        const duk_size_t count = duk_get_length(c, index);
        for (duk_size_t i = 0; i < count; ++i)
        {
            duk_get_prop_index(c, index, static_cast<duk_uarridx_t>(i));
            if (!isElement(c))
            {
                outcome.raise(elementFormat, static_cast<int>(duk_get_top_index(c)), typeName(c, -1));
                wrongElement = true;
                return 0;
            }
            // The body is noexcept and runs beneath duktape's C frames, so an exception has to
            // stop here and leave as a flag.
            try
            {
                take(c);
            }
            catch (...)
            {
                outOfMemory = true;
                return 0;
            }
            duk_pop(c);
        }
        return 0;
    };
    // A wrong element or a failed allocation also ends the body normally, so the status alone does
    // not show success; the two flags are checked afterwards.
    const Status status = heap.run(ctx, body, 0, 1);
    if (!outcome.take(status))
        return false;
    duk_pop(ctx);
    if (outOfMemory)
        outcome.nativeFailure(heap, "out of memory");
    return !wrongElement && !outOfMemory;
}

} // namespace

// Appends to out without clearing it. An empty array succeeds and adds nothing, while a failure
// midway leaves the earlier elements in out. Elements are not coerced: a number in the array is an
// error.
bool readStringArray(Heap& heap, duk_context* ctx, duk_idx_t index, int number, std::vector<std::string>& out,
                     CallOutcome& outcome) noexcept
{
    return readArray(
        heap, ctx, index, number, "Argument %d: expected std::string, got %s", outcome,
        [](duk_context* c) { return duk_is_string(c, -1) != 0; },
        [&out](duk_context* c) {
            duk_size_t length = 0;
            // Taking the length along keeps zero bytes inside a string.
            const char* text = duk_get_lstring(c, -1, &length);
            out.emplace_back(text, length);
        });
}

// Follows the same append rules as readStringArray. NaN and the infinities are numbers too and
// pass through.
bool readNumberArray(Heap& heap, duk_context* ctx, duk_idx_t index, int number, const char* elementFormat,
                     std::vector<double>& out, CallOutcome& outcome) noexcept
{
    return readArray(
        heap, ctx, index, number, elementFormat, outcome, [](duk_context* c) { return duk_is_number(c, -1) != 0; },
        [&out](duk_context* c) { out.push_back(duk_get_number(c, -1)); });
}

bool readObject(Heap& heap, duk_context* ctx, duk_idx_t index, int number, ClassRecord& target, void*& out,
                CallOutcome& outcome) noexcept
{
    // Only an explicit null becomes a null pointer. An omitted argument arrives as undefined and
    // fails the object test below.
    if (duk_is_null(ctx, index))
    {
        out = nullptr;
        return true;
    }
    if (!duk_is_object(ctx, index))
    {
        outcome.raise("Argument %d: expected native object, got %s", number, typeName(ctx, index));
        return false;
    }
    index = duk_normalize_index(ctx, index);
    ClassRecord* record = nullptr;
    void* ptr = nullptr;
    bool bound = false;
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        bound = readNative(c, index, record, ptr);
        return 0;
    };
    if (!outcome.take(heap.run(ctx, body, 0, 1)))
        return false;
    duk_pop(ctx);
    if (!bound)
    {
        outcome.raise("Argument %d: expected native object (missing type_info)", number);
        return false;
    }
    void* converted = nullptr;
    // The cast can change the address, for instance when the target is a second base class, so the
    // converted pointer is handed out and never ptr itself.
    if (!record->castTo(target, ptr, converted))
    {
        outcome.raise("Argument %d: wrong type of native object", number);
        return false;
    }
    // Refused so that a null in out can only mean that the script passed null.
    if (converted == nullptr)
    {
        outcome.raise("Argument %d: invalid native object.", number);
        return false;
    }
    out = converted;
    return true;
}

bool readThis(Heap& heap, duk_context* ctx, ClassRecord& target, void*& out, CallOutcome& outcome) noexcept
{
    ClassRecord* record = nullptr;
    void* ptr = nullptr;
    bool bound = false;
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        duk_push_this(c);
        bound = readNative(c, -1, record, ptr);
        return 0;
    };
    if (!outcome.take(heap.run(ctx, body, 0, 1)))
        return false;
    duk_pop(ctx);
    // An object of an unrelated class counts as no object: its pointer must never
    // be taken for this class.
    void* converted = nullptr;
    // The order matters: record stays null unless readNative succeeded, so bound is tested before
    // record is used.
    if (!bound || !record->castTo(target, ptr, converted) || converted == nullptr)
    {
        outcome.raise("Invalid native object for 'this'");
        return false;
    }
    out = converted;
    return true;
}

bool defineGlobalFunction(Heap& heap, duk_context* ctx, const char* name, NativeCallable& callable)
{
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        pushNativeFunction(c, &functionTrampoline, callable);
        duk_put_global_string(c, name);
        return 0;
    };
    return heap.run(ctx, body) == Status::ok;
}

// Differs from a plain global function by the prototype property, which is set before the function
// becomes visible under its global name. Each put pops the value it stores, so the stack ends as
// it began.
bool defineConstructor(Heap& heap, duk_context* ctx, const char* name, ClassRecord& record, NativeCallable& callable)
{
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        pushNativeFunction(c, &memberTrampoline, callable);
        pushPrototype(c, record);
        duk_put_prop_string(c, -2, "prototype");
        duk_put_global_string(c, name);
        return 0;
    };
    return heap.run(ctx, body) == Status::ok;
}

// The function goes on the shared prototype, so objects that already exist with that prototype see
// the method as well.
bool defineMethod(Heap& heap, duk_context* ctx, ClassRecord& record, const char* name, NativeCallable& callable)
{
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        pushPrototype(c, record);
        pushNativeFunction(c, &memberTrampoline, callable);
        duk_put_prop_string(c, -2, name);
        duk_pop(c);
        return 0;
    };
    return heap.run(ctx, body) == Status::ok;
}

bool defineProperty(Heap& heap, duk_context* ctx, ClassRecord& record, const char* name, NativeCallable* getter,
                    NativeCallable* setter)
{
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        pushPrototype(c, record);
        duk_push_string(c, name);
        pushNativeFunction(c, &memberTrampoline, getter != nullptr ? *getter : missingGetter);
        pushNativeFunction(c, &memberTrampoline, setter != nullptr ? *setter : missingSetter);
        // The stack holds prototype, name, getter, setter, which puts the prototype at -4; the
        // call pops the other three. FORCE lets a repeated registration replace the accessor
        // although it is not configurable.
        duk_def_prop(c, -4,
                     DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_ENUMERABLE |
                         DUK_DEFPROP_CLEAR_CONFIGURABLE | DUK_DEFPROP_FORCE);
        duk_pop(c);
        return 0;
    };
    return heap.run(ctx, body) == Status::ok;
}

// setBaseClass calls this only after setBase has accepted the pair, so a declaration refused there
// never reaches the prototypes.
bool linkBaseClass(Heap& heap, duk_context* ctx, ClassRecord& derived, ClassRecord& base)
{
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        linkPrototypes(c, derived, base);
        return 0;
    };
    return heap.run(ctx, body) == Status::ok;
}

} // namespace Detail

} // namespace Platform::Script
