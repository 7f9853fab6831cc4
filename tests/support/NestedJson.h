#pragma once

#include <cstddef>
#include <string>

namespace TestSupport {

/**
 * JSON text that nests depth objects ({"a":{"a":…}}) or arrays ([[…]]) around inner:
 * the shape of a small text that exhausts the stack of a recursive parser.
 */
inline std::string nestedJson(std::size_t depth, bool objects = true, const std::string& inner = "1")
{
    const std::string open = objects ? "{\"a\":" : "[";
    std::string text;
    text.reserve(depth * (open.size() + 1) + inner.size());
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    text += inner;
    text.append(depth, objects ? '}' : ']');
    return text;
}

} // namespace TestSupport
