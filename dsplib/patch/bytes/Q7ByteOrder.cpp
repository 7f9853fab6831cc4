/*
 * Reverses byte order in place for raw blocks, arrays and single values; the array functions work
 * bytewise and so need no alignment.
 */
#include "dsplib/patch/bytes/Q7ByteOrder.h"

#include <algorithm>

namespace Fenn::Q7M {

void reverseBytes(void* bytes, std::int64_t length) noexcept
{
    // A negative length would give std::reverse an invalid range.
    if (length <= 0)
        return;
    auto* b = static_cast<std::uint8_t*>(bytes);
    std::reverse(b, b + length);
}

void swapBytes16(void* values, std::int32_t count) noexcept
{
    // The cast selects the 64-bit overload; without it this function would call itself forever.
    swapBytes16(values, static_cast<std::int64_t>(count));
}

void swapBytes16(void* values, std::int64_t count) noexcept
{
    auto* b = static_cast<std::uint8_t*>(values);
    for (std::int64_t i = 0; i < count; ++i, b += 2)
        std::swap(b[0], b[1]);
}

void swapWords32(void* words, std::int32_t count) noexcept
{
    swapWords32(words, static_cast<std::int64_t>(count));
}

void swapWords32(float* words, std::int32_t count) noexcept
{
    swapWords32(static_cast<void*>(words), static_cast<std::int64_t>(count));
}

void swapWords32(void* words, std::int64_t count) noexcept
{
    auto* b = static_cast<std::uint8_t*>(words);
    for (std::int64_t i = 0; i < count; ++i, b += 4)
    {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
}

std::uint16_t swapValue16(std::uint16_t& value) noexcept
{
    // The operands widen to int, so the cast drops the excess high bits: 0x1234 gives 0x123412,
    // then 0x3412.
    value = static_cast<std::uint16_t>((value >> 8) | (value << 8));
    return value;
}

std::uint32_t swapValue32(std::uint32_t& value) noexcept
{
    // Each byte moves to its mirrored place: 0x11223344 becomes 0x44332211.
    value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
    return value;
}

} // namespace Fenn::Q7M
