#pragma once

#include <array>
#include <cstddef>

namespace Znt {

/** A module's own parameter: its name and its default. */
struct OwnParameter
{
    const char* name;
    float fallback;
};

// The names and defaults of a modulator's own parameters, which begin at index
// first (after the modulator base's): one table instead of a switch per query.
template <std::size_t N>
struct OwnParameters
{
    int first;
    std::array<OwnParameter, N> entries;

    /** The entry of a parameter index; null for the bases' parameters and beyond the table. */
    constexpr const OwnParameter* find(int index) const noexcept
    {
        return index >= first && index < first + static_cast<int>(N) ? &entries[static_cast<std::size_t>(index - first)]
                                                                     : nullptr;
    }
};

} // namespace Znt
