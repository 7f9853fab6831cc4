#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Znt {

/**
 * Standard base64 (A-Z, a-z, 0-9, '+', '/') of length bytes, without '=' padding:
 * n bytes give ceil(8n / 6) characters, the last one filled with zero bits.
 */
std::string base64Encode(const void* bytes, std::size_t length);

/**
 * The bytes of a base64 text. Characters outside the alphabet (white space, line
 * breaks, '=' padding) are skipped; bits left over at the end are dropped.
 */
std::string base64Decode(std::string_view text);

} // namespace Znt
