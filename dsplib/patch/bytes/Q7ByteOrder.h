#pragma once

#include <bit>
#include <cstdint>

namespace Fenn::Q7M {

// Byte order of sample data and single values, in place. A count of zero or less
// changes nothing.

/** Reverses the order of length bytes. */
void reverseBytes(void* bytes, std::int64_t length) noexcept;

/** Swaps the two bytes of each of count 16-bit values. */
void swapBytes16(void* values, std::int32_t count) noexcept;
void swapBytes16(void* values, std::int64_t count) noexcept;

/** Reverses the four bytes of each of count 32-bit words. */
void swapWords32(void* words, std::int32_t count) noexcept;
void swapWords32(float* words, std::int32_t count) noexcept;
void swapWords32(void* words, std::int64_t count) noexcept;

/** Swaps one 16-bit value in place and answers the swapped value. */
std::uint16_t swapValue16(std::uint16_t& value) noexcept;

/** Reverses one 32-bit value in place and answers it. */
std::uint32_t swapValue32(std::uint32_t& value) noexcept;

/** Whether the machine stores its numbers most significant byte first. */
constexpr bool hostIsBigEndian() noexcept
{
    return std::endian::native == std::endian::big;
}

// Numbers of a stated byte order read from bytes at any alignment. Readers of files
// take every field through these, after checking that the field lies inside its data.

inline std::uint16_t loadBigEndian16(const std::uint8_t* p) noexcept
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t loadBigEndian32(const std::uint8_t* p) noexcept
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::uint64_t loadBigEndian64(const std::uint8_t* p) noexcept
{
    return (std::uint64_t{loadBigEndian32(p)} << 32) | loadBigEndian32(p + 4);
}

inline std::uint16_t loadLittleEndian16(const std::uint8_t* p) noexcept
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t loadLittleEndian32(const std::uint8_t* p) noexcept
{
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

inline std::uint64_t loadLittleEndian64(const std::uint8_t* p) noexcept
{
    return loadLittleEndian32(p) | (std::uint64_t{loadLittleEndian32(p + 4)} << 32);
}

inline float loadBigEndianFloat(const std::uint8_t* p) noexcept
{
    return std::bit_cast<float>(loadBigEndian32(p));
}

inline double loadBigEndianDouble(const std::uint8_t* p) noexcept
{
    return std::bit_cast<double>(loadBigEndian64(p));
}

inline float loadLittleEndianFloat(const std::uint8_t* p) noexcept
{
    return std::bit_cast<float>(loadLittleEndian32(p));
}

inline void storeLittleEndian16(std::uint8_t* p, std::uint32_t v) noexcept
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void storeLittleEndian32(std::uint8_t* p, std::uint32_t v) noexcept
{
    storeLittleEndian16(p, v & 0xFFFFu);
    storeLittleEndian16(p + 2, v >> 16);
}

/** Whether a field of width bytes at offset lies inside data of size bytes (all
    numbers may come from a file: negative ones never fit). */
constexpr bool fieldFits(std::int64_t offset, std::int64_t width, std::int64_t size) noexcept
{
    return offset >= 0 && width >= 0 && size >= 0 && offset <= size && width <= size - offset;
}

} // namespace Fenn::Q7M
