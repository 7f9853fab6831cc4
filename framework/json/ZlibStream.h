#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Tamber::Zlib {

/** The most bytes an inflation may produce; a stream that would give more is refused. */
inline constexpr std::size_t defaultInflateCap = 64u * 1024u * 1024u;

/**
 * A zlib stream (header, deflate data, Adler-32) of the bytes at the fastest
 * setting, so it begins with 0x78 0x01. Empty when compression fails.
 */
std::optional<std::string> compress(std::string_view bytes);

/**
 * The bytes a zlib stream inflates to; empty when the stream is broken, truncated
 * or would inflate to more than cap bytes. Memory grows with what is produced,
 * never with a size read from the stream.
 */
std::optional<std::string> inflate(std::string_view stream, std::size_t cap = defaultInflateCap);

} // namespace Tamber::Zlib
