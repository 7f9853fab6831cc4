#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/** The item of a menu of items entries that normalised value t selects (as menu types do); a
    stored value below 0 or NaN (a damaged state) selects the first, one above 1 the last. */
inline std::int32_t menuIndex(float t, std::int32_t items) noexcept
{
    const float position = static_cast<float>(items - 1) * t + 0.5f;
    if (!(position >= 0.0f))
        return 0;
    const auto index = static_cast<std::int32_t>(position < 1.0e6f ? position : 1.0e6f);
    return index < items - 1 ? index : items - 1;
}

} // namespace Fenn::Q7M
