#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    A growable byte buffer that collects numbers and raw bytes (optionally byte-swapped)
    or text, and can be read back with a cursor the caller holds. Texts appended are
    followed by a NUL inside the allocation that the size does not count. Grows to one
    and a half times what is needed, so repeated appends are amortised linear.

    Appends answer false and change nothing when the buffer would pass maxSize; reads
    never pass the size. Single-threaded; not for the audio thread.
*/
class Q7ByteBuffer
{
public:
    /** The most bytes a buffer holds (its terminator included). */
    static constexpr std::int32_t maxSize = 0x40000000;

    /** Allocates and zero-fills initialCapacity bytes (none for a negative capacity). */
    explicit Q7ByteBuffer(std::int32_t initialCapacity = 0);

    /** A copy of length bytes of source; a length of 0 copies a NUL-terminated text
        (counted without its terminator). */
    Q7ByteBuffer(const void* source, std::int32_t length);

    Q7ByteBuffer(const Q7ByteBuffer&) = delete;
    Q7ByteBuffer& operator=(const Q7ByteBuffer&) = delete;

    /** When set, every multi-byte value written or read is byte-reversed. */
    void setSwapBytes(bool on) noexcept { swapBytes = on; }

    /** Below the capacity only the size changes; otherwise the buffer is reallocated to
        exactly n bytes, content kept. False for a negative n or one above maxSize. */
    bool setSize(std::int32_t n);

    /** Appends length bytes; a length of 0 appends a NUL-terminated text with its
        terminator, counted without it. */
    bool append(const void* source, std::int32_t length);

    bool appendInt16(std::int16_t value);
    bool appendInt32(std::int32_t value);
    bool appendFloat(float value);

    /** Appends itemSize x count bytes, each item reversed on its own when swapping. */
    bool appendItems(const void* source, std::int32_t itemSize, std::int32_t count);

    /** The decimal text of value, terminated (the terminator not counted). */
    bool appendIntText(std::int32_t value);

    /**
        A text for value that does not depend on the C locale: exponent form ("%.*e")
        for magnitudes above 1e8 or below 0.001 (0 included), else fixed ("%.*f") with
        trailing zeros dropped down to one digit after the point.
    */
    bool appendFloatText(std::int32_t precision, float value);

    /** Reads a value at cursor and advances it; 0 and the cursor left when too few bytes
        remain. */
    std::int16_t readInt16(std::int32_t& cursor) const noexcept;
    std::int32_t readInt32(std::int32_t& cursor) const noexcept;
    float readFloat(std::int32_t& cursor) const noexcept;

    /** Copies itemSize x count bytes at cursor (each item reversed when swapping) and
        advances it; false, nothing copied, when too few bytes remain. */
    bool readItems(void* destination, std::int32_t& cursor, std::int32_t itemSize, std::int32_t count) const noexcept;

    /** Makes sure a NUL follows the content, without changing the size. */
    bool terminate();

    /** The terminated content; absent when nothing was ever allocated. */
    const char* text();

    /** Hands the terminated content to the caller and leaves the buffer empty. */
    std::unique_ptr<char[]> detach(std::int32_t* size);

    /** Takes ownership of array: with a length of 0 it holds a NUL-terminated text
        (size its character count), otherwise length bytes. */
    void adopt(std::unique_ptr<char[]> array, std::int32_t length);

    std::int32_t getSize() const noexcept { return size; }
    std::int32_t getCapacity() const noexcept { return capacity; }
    const char* getData() const noexcept { return data.get(); }

private:
    /** Makes room for needed bytes by the growth rule. */
    bool reserve(std::int64_t needed);
    bool appendSwapped(const void* value, std::int32_t width);
    bool appendFormatted(const char* text);
    bool readSwapped(void* value, std::int32_t& cursor, std::int32_t width) const noexcept;

    std::int32_t size = 0;
    std::int32_t capacity = 0;
    std::unique_ptr<char[]> data;
    bool swapBytes = false;
};

} // namespace Fenn::Q7M
