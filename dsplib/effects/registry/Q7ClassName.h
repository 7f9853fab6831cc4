#pragma once

#include <algorithm>
#include <cstddef>

namespace Fenn::Q7M {

/** A library class name as a template argument ("Chorus"), for the list of library effects. */
template <std::size_t N>
struct Q7ClassName
{
    constexpr Q7ClassName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

} // namespace Fenn::Q7M
