#pragma once

#include <algorithm>
#include <cstddef>

namespace Znt {

/** A module identifier as a template argument ("@Gain"), for the families' lists. */
template <std::size_t N>
struct ModuleId
{
    constexpr ModuleId(const char (&id)[N]) { std::copy_n(id, N, text); }
    char text[N];
};

} // namespace Znt
