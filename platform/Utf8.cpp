/*
 * Decodes one sequence: the lead byte fixes its length and the smallest value that length may
 * carry, then the assembled value is checked against the limits.
 */
#include "platform/Utf8.h"

#include <cstdint>

namespace Platform {

std::size_t utf8SequenceAt(std::string_view text, std::size_t i) noexcept
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, lowest = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, lowest = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, lowest = 0x10000;
    else
        return 0;
    if (text.size() - i < length)
        return 0;
    // Keeps the lead's payload bits. For e2 82 ac the mask is 0x0f, and value goes 0x2, 0x82,
    // 0x20ac; that is at least 0x800, so the result is 3.
    std::uint32_t value = lead & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k)
    {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if ((byte & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (byte & 0x3fu);
    }
    return value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff) ? 0 : length;
}

} // namespace Platform
