#pragma once

#include "platform/script/ScriptClass.h"
#include "platform/script/ScriptHeap.h"

#include <duktape.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace Platform::Script {

/**
 * The type name scripts see in argument errors: "none", "undefined", "null",
 * "boolean", "number", "string", "object", "buffer", "pointer", "lightfunc", else
 * "unknown".
 */
const char* typeName(duk_context* ctx, duk_idx_t index) noexcept;

// What a native call asks its trampoline to do once every C++ object of the call
// is gone: raising a script error from inside the call would unwind the C++ frames
// with longjmp and skip their destructors.
struct CallOutcome
{
    enum class Kind
    {
        nothing,        ///< return undefined
        value,          ///< return the value on the stack top
        raise,          ///< throw a TypeError made from format, index and type name
        rethrow,        ///< throw the error value on the stack top
        nativeException ///< a C++ exception ended the call; the heap holds its text
    };

    Kind kind = Kind::nothing;
    /// Static printf format taking the index (%d) then the type name (%s), or a prefix of them.
    const char* format = "";
    int index = 0;
    const char* typeName = ""; ///< static text

    void raise(const char* errorFormat, int argumentIndex = 0, const char* valueType = "") noexcept
    {
        kind = Kind::raise;
        format = errorFormat;
        index = argumentIndex;
        typeName = valueType;
    }

    void nativeFailure(Heap& heap, const char* what) noexcept
    {
        heap.recordNativeFailure(what);
        kind = Kind::nativeException;
    }

    /** Turns the status of a nested guarded step into this outcome; true when it went well. */
    bool take(Status status) noexcept
    {
        if (status == Status::ok)
            return true;
        if (status == Status::error)
            kind = Kind::rethrow;
        else
            raise("Script engine unavailable");
        return false;
    }

    /** The error text as scripts would see it. */
    std::string message() const
    {
        char text[256];
        std::snprintf(text, sizeof(text), format, index, typeName);
        return text;
    }
};

// Reading one argument of a native call. Storage is what the call holds while the
// native function runs; read never throws and never raises a script error: a wrong
// value becomes a "raise" outcome with the binding's exact text.
template <class T, class Enable = void>
struct Argument
{
    static_assert(sizeof(T) == 0, "no script conversion for this argument type");
};

namespace Detail {

inline bool readNumber(duk_context* ctx, duk_idx_t index, int number, const char* format, CallOutcome& outcome) noexcept
{
    if (duk_is_number(ctx, index))
        return true;
    outcome.raise(format, number, typeName(ctx, index));
    return false;
}

/** Reads an array of strings; false with the outcome set on a wrong value. */
bool readStringArray(Heap& heap, duk_context* ctx, duk_idx_t index, int number, std::vector<std::string>& out,
                     CallOutcome& outcome) noexcept;

/** Reads a native object of class target; false with the outcome set on a wrong value. */
bool readObject(Heap& heap, duk_context* ctx, duk_idx_t index, int number, ClassRecord& target, void*& out,
                CallOutcome& outcome) noexcept;

} // namespace Detail

template <>
struct Argument<std::int32_t>
{
    using Storage = std::int32_t;
    static bool read(Heap&, duk_context* ctx, duk_idx_t index, int number, Storage& out, CallOutcome& outcome) noexcept
    {
        if (!Detail::readNumber(ctx, index, number, "Argument %d: expected int32_t, got %s", outcome))
            return false;
        out = static_cast<Storage>(duk_get_int(ctx, index)); // cut toward zero, clamped, NaN as 0
        return true;
    }
};

template <>
struct Argument<std::uint32_t>
{
    using Storage = std::uint32_t;
    static bool read(Heap&, duk_context* ctx, duk_idx_t index, int number, Storage& out, CallOutcome& outcome) noexcept
    {
        if (!Detail::readNumber(ctx, index, number, "Argument %d: expected uint32_t, got %s", outcome))
            return false;
        out = static_cast<Storage>(duk_get_uint(ctx, index)); // negative and NaN as 0, clamped
        return true;
    }
};

template <>
struct Argument<std::uint8_t>
{
    using Storage = std::uint8_t;
    static bool read(Heap&, duk_context* ctx, duk_idx_t index, int number, Storage& out, CallOutcome& outcome) noexcept
    {
        if (!Detail::readNumber(ctx, index, number, "Argument %d: expected uint8_t, got %s", outcome))
            return false;
        out = static_cast<Storage>(duk_get_uint(ctx, index) & 0xFFu);
        return true;
    }
};

template <>
struct Argument<float>
{
    using Storage = float;
    static bool read(Heap&, duk_context* ctx, duk_idx_t index, int number, Storage& out, CallOutcome& outcome) noexcept
    {
        if (!Detail::readNumber(ctx, index, number, "Argument %d: expected float, got %s", outcome))
            return false;
        out = static_cast<float>(duk_get_number(ctx, index));
        return true;
    }
};

template <>
struct Argument<double>
{
    using Storage = double;
    static bool read(Heap&, duk_context* ctx, duk_idx_t index, int number, Storage& out, CallOutcome& outcome) noexcept
    {
        if (!Detail::readNumber(ctx, index, number, "Argument %d: expected double, got %s", outcome))
            return false;
        out = duk_get_number(ctx, index);
        return true;
    }
};

template <>
struct Argument<bool>
{
    using Storage = bool;
    static bool read(Heap&, duk_context* ctx, duk_idx_t index, int number, Storage& out, CallOutcome& outcome) noexcept
    {
        if (!duk_is_boolean(ctx, index))
        {
            outcome.raise("Argument %d: expected bool, got %s", number, typeName(ctx, index));
            return false;
        }
        out = duk_get_boolean(ctx, index) != 0;
        return true;
    }
};

// A text pointer into the interpreter's own string: valid while the call runs.
template <>
struct Argument<const char*>
{
    using Storage = const char*;
    static bool read(Heap&, duk_context* ctx, duk_idx_t index, int number, Storage& out, CallOutcome& outcome) noexcept
    {
        if (!duk_is_string(ctx, index))
        {
            outcome.raise("Argument %d: expected string, got %s", number, typeName(ctx, index));
            return false;
        }
        out = duk_get_string(ctx, index);
        return true;
    }
};

template <>
struct Argument<std::string>
{
    using Storage = std::string;
    static bool read(Heap& heap, duk_context* ctx, duk_idx_t index, int number, Storage& out,
                     CallOutcome& outcome) noexcept
    {
        if (!duk_is_string(ctx, index))
        {
            outcome.raise("Argument %d: expected std::string, got %s", number, typeName(ctx, index));
            return false;
        }
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        try
        {
            out.assign(text, length);
        }
        catch (...)
        {
            outcome.nativeFailure(heap, "out of memory");
            return false;
        }
        return true;
    }
};

template <>
struct Argument<std::vector<std::string>>
{
    using Storage = std::vector<std::string>;
    static bool read(Heap& heap, duk_context* ctx, duk_idx_t index, int number, Storage& out,
                     CallOutcome& outcome) noexcept
    {
        return Detail::readStringArray(heap, ctx, index, number, out, outcome);
    }
};

// A bound native object: null, or an object of the class or of a class linked below it.
template <class T>
struct Argument<T*, std::enable_if_t<std::is_class_v<T>>>
{
    using Storage = T*;
    static bool read(Heap& heap, duk_context* ctx, duk_idx_t index, int number, Storage& out,
                     CallOutcome& outcome) noexcept
    {
        ClassRecord* target = nullptr;
        try
        {
            target = &heap.classFor<std::remove_const_t<T>>();
        }
        catch (...)
        {
            outcome.nativeFailure(heap, "out of memory");
            return false;
        }
        void* ptr = nullptr;
        if (!Detail::readObject(heap, ctx, index, number, *target, ptr, outcome))
            return false;
        out = static_cast<T*>(ptr);
        return true;
    }
};

// Pushing a native value onto the script stack. prepare runs first, in plain C++
// (it may throw); push runs inside a guarded step (it may raise script errors and
// must create no C++ object that needs destruction).
template <class T, class Enable = void>
struct Result
{
    static_assert(sizeof(T) == 0, "no script conversion for this result type");
};

struct NoPreparation
{
};

template <class T>
struct Result<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>>
{
    using Prepared = NoPreparation;
    static Prepared prepare(Heap&) { return {}; }
    static void push(duk_context* ctx, const Prepared&, T value) { duk_push_number(ctx, static_cast<double>(value)); }
};

template <>
struct Result<bool>
{
    using Prepared = NoPreparation;
    static Prepared prepare(Heap&) { return {}; }
    static void push(duk_context* ctx, const Prepared&, bool value) { duk_push_boolean(ctx, value ? 1 : 0); }
};

template <>
struct Result<std::string>
{
    using Prepared = NoPreparation;
    static Prepared prepare(Heap&) { return {}; }
    static void push(duk_context* ctx, const Prepared&, const std::string& value)
    {
        duk_push_lstring(ctx, value.data(), value.size());
    }
};

template <>
struct Result<const char*>
{
    using Prepared = NoPreparation;
    static Prepared prepare(Heap&) { return {}; }
    static void push(duk_context* ctx, const Prepared&, const char* value)
    {
        duk_push_string(ctx, value != nullptr ? value : "");
    }
};

template <std::size_t N>
struct Result<char[N]> : Result<const char*>
{
};

template <>
struct Result<std::nullptr_t>
{
    using Prepared = NoPreparation;
    static Prepared prepare(Heap&) { return {}; }
    static void push(duk_context* ctx, const Prepared&, std::nullptr_t) { duk_push_null(ctx); }
};

template <>
struct Result<std::vector<std::string>>
{
    using Prepared = NoPreparation;
    static Prepared prepare(Heap&) { return {}; }
    static void push(duk_context* ctx, const Prepared&, const std::vector<std::string>& values)
    {
        duk_push_array(ctx);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            duk_push_lstring(ctx, values[i].data(), values[i].size());
            duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        }
    }
};

template <class T>
struct Result<T*, std::enable_if_t<std::is_class_v<T>>>
{
    using Prepared = ClassRecord*;
    static Prepared prepare(Heap& heap) { return &heap.classFor<std::remove_const_t<T>>(); }
    static void push(duk_context* ctx, const Prepared& record, T* value)
    {
        Detail::pushNative(ctx, *record, const_cast<void*>(static_cast<const void*>(value)));
    }
};

template <class T>
struct Result<std::vector<T*>, std::enable_if_t<std::is_class_v<T>>>
{
    using Prepared = ClassRecord*;
    static Prepared prepare(Heap& heap) { return &heap.classFor<std::remove_const_t<T>>(); }
    static void push(duk_context* ctx, const Prepared& record, const std::vector<T*>& values)
    {
        duk_push_array(ctx);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            Detail::pushNative(ctx, *record, const_cast<void*>(static_cast<const void*>(values[i])));
            duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        }
    }
};

/** The decayed form under which a parameter or result type is converted. */
template <class T>
using ValueType = std::remove_cv_t<std::remove_reference_t<T>>;

} // namespace Platform::Script
