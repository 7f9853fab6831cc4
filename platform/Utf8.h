#pragma once

#include <cstddef>
#include <string_view>

namespace Platform {

/**
 * The length of the well-formed UTF-8 sequence that starts at text[i]: 1 to 4, or 0 when
 * the bytes there begin none (a stray continuation byte, an overlong form, a surrogate, a
 * value past U+10FFFF, or a sequence the end of the text cuts short). i < text.size().
 */
std::size_t utf8SequenceAt(std::string_view text, std::size_t i) noexcept;

} // namespace Platform
