#pragma once

#include <cstdint>

namespace Znt {

/** A meter's channel from a skin or script number: a negative one lies beyond every channel and reads silence. */
inline std::uint64_t channelOf(int32_t number) noexcept
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(number));
}

} // namespace Znt
