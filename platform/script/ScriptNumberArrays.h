#pragma once

// Arrays of numbers between scripts and native code: integer arrays as arguments,
// arrays of any arithmetic type as results. Include it where such a member is bound.
#include "platform/script/ScriptValues.h"

#include <duktape.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace Platform::Script {

namespace Detail {

/**
 * Reads an array of numbers; false with the outcome set on a wrong value.
 * elementFormat is the error of an element that is not a number.
 */
bool readNumberArray(Heap& heap, duk_context* ctx, duk_idx_t index, int number, const char* elementFormat,
                     std::vector<double>& out, CallOutcome& outcome) noexcept;

/** A script number as a 64-bit integer: cut toward zero, clamped to the type, NaN as 0. */
inline std::int64_t toInt64(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::trunc(value));
}

} // namespace Detail

// An array of integers: each element must be a number.
template <>
struct Argument<std::vector<std::int64_t>>
{
    using Storage = std::vector<std::int64_t>;
    static bool read(Heap& heap, duk_context* ctx, duk_idx_t index, int number, Storage& out,
                     CallOutcome& outcome) noexcept
    {
        std::vector<double> numbers;
        if (!Detail::readNumberArray(heap, ctx, index, number, "Argument %d: expected int64_t, got %s", numbers,
                                     outcome))
            return false;
        try
        {
            out.reserve(numbers.size());
        }
        catch (...)
        {
            outcome.nativeFailure(heap, "out of memory");
            return false;
        }
        for (double value : numbers)
            out.push_back(Detail::toInt64(value));
        return true;
    }
};

template <class T>
struct Result<std::vector<T>, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>>
{
    using Prepared = NoPreparation;
    static Prepared prepare(Heap&) { return {}; }
    static void push(duk_context* ctx, const Prepared&, const std::vector<T>& values)
    {
        duk_push_array(ctx);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            duk_push_number(ctx, static_cast<double>(values[i]));
            duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        }
    }
};

} // namespace Platform::Script
