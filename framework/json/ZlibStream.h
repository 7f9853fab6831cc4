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
 * The bytes a zlib stream inflates to; empty when the stream is broken, truncated,
 * would inflate to more than cap bytes or is followed by more bytes (a stream is the
 * whole text: what follows its end is no part of it). Memory grows with what is
 * produced, never with a size read from the stream. When bytes follow the stream's
 * end, bytesAfter (when given) is set to the offset of the first of them, else to npos.
 */
std::optional<std::string> inflate(std::string_view stream, std::size_t cap = defaultInflateCap,
                                   std::size_t* bytesAfter = nullptr);

/** How the error of a text with bytes after its stream's end begins (" at byte N" follows). */
const std::string& bytesAfterStreamError();

/** That error for bytes from offset on: "bytes after the compressed stream at byte N", N counted from 1. */
std::string bytesAfterStreamError(std::size_t offset);

} // namespace Tamber::Zlib
