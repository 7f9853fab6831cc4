#pragma once

#include <cstdint>
#include <utility>

namespace Fenn::Q7M {

/**
    Sorts a handful of values (a chord's notes) in place, ascending. An insertion sort:
    GCC 12 at -O3 rejects std::sort over a four-slot array with a false array-bounds error.
*/
template <typename T>
void kxSortFew(T* values, std::int32_t count) noexcept
{
    for (std::int32_t i = 1; i < count; ++i)
        for (std::int32_t j = i; j > 0 && values[j] < values[j - 1]; --j)
            std::swap(values[j - 1], values[j]);
}

} // namespace Fenn::Q7M
