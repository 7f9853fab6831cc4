#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace juce {

/**
 * The text of a zero-terminated name held in capacity bytes that came from outside
 * the instance (a host's bank or program block, an engine's answer to a name query):
 * read up to its first zero byte and never past capacity, then made valid text, so
 * that no string operation can walk past the bytes. Well-formed UTF-8 is kept; a
 * byte that begins no well-formed sequence becomes U+FFFD, and a sequence that the
 * end of the bytes cuts short (a name cut to its field) is dropped.
 */
String textOfBoundedBytes(const void* bytes, size_t capacity);

} // namespace juce
