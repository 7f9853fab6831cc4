#pragma once

#include "platform/script/ScriptValues.h"

#include <optional>
#include <string>

namespace Platform::Script {

// A text that may be missing reaches scripts as the text or as null: the lists of
// expansions answer null for an index outside their range.
template <>
struct Result<std::optional<std::string>>
{
    using Prepared = NoPreparation;
    static Prepared prepare(Heap&) { return {}; }
    static void push(duk_context* ctx, const Prepared&, const std::optional<std::string>& value)
    {
        if (value)
            duk_push_lstring(ctx, value->data(), value->size());
        else
            duk_push_null(ctx);
    }
};

} // namespace Platform::Script
