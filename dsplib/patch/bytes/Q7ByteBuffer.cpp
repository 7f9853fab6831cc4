/*
 * Keeps bytes in one owned allocation, where size counts the content and capacity the room.
 * Appends go through reserve, which may move the content, and then write at size. Reads check the
 * caller's cursor against size and advance it only on success. A text's NUL is stored just past
 * size, so the next append overwrites it and successive texts join into one.
 */
#include "dsplib/patch/bytes/Q7ByteBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxText.h"
#include "dsplib/patch/bytes/Q7ByteOrder.h"

namespace Fenn::Q7M {

Q7ByteBuffer::Q7ByteBuffer(std::int32_t initialCapacity)
{
    // A capacity outside the range leaves an empty buffer without an allocation; the first append
    // then makes one.
    if (initialCapacity > 0 && initialCapacity <= maxSize)
    {
        data = std::make_unique<char[]>(static_cast<std::size_t>(initialCapacity));
        capacity = initialCapacity;
    }
}

Q7ByteBuffer::Q7ByteBuffer(const void* source, std::int32_t length)
{
    bool isText = false;
    if (length == 0 && source != nullptr)
    {
        const std::size_t n = std::strlen(static_cast<const char*>(source));
        // Stopping at maxSize here leaves room for the terminator and keeps the narrowing to 32
        // bits exact.
        if (n >= static_cast<std::size_t>(maxSize))
            return;
        length = static_cast<std::int32_t>(n) + 1;
        isText = true;
    }
    if (source == nullptr || length <= 0 || length > maxSize)
        return;
    // The product is formed in 64 bits because three times a large length would overflow 32. A
    // length of 10 gives a capacity of 15.
    capacity = static_cast<std::int32_t>(std::int64_t{length} * 3 / 2);
    data = std::make_unique<char[]>(static_cast<std::size_t>(capacity));
    std::memcpy(data.get(), source, static_cast<std::size_t>(length));
    size = isText ? length - 1 : length;
}

bool Q7ByteBuffer::reserve(std::int64_t needed)
{
    if (needed > maxSize)
        return false;
    if (needed <= capacity)
        return true;
    // A need of 100 bytes allocates 150. At maxSize the result is 0x60000000, which still fits in
    // 32 bits.
    const auto grown = static_cast<std::int32_t>(needed * 3 / 2);
    auto larger = std::make_unique<char[]>(static_cast<std::size_t>(grown));
    if (size > 0)
        std::memcpy(larger.get(), data.get(), static_cast<std::size_t>(size));
    data = std::move(larger);
    capacity = grown;
    return true;
}

bool Q7ByteBuffer::setSize(std::int32_t n)
{
    if (n < 0 || n > maxSize)
        return false;
    // Growing within the capacity exposes whatever bytes lie there, whereas the reallocation below
    // zero-fills the new ones. A size equal to the capacity also reallocates.
    if (n < capacity)
    {
        size = n;
        return true;
    }
    auto exact = std::make_unique<char[]>(static_cast<std::size_t>(n));
    if (size > 0)
        std::memcpy(exact.get(), data.get(), static_cast<std::size_t>(size));
    data = std::move(exact);
    size = capacity = n;
    return true;
}

// The source must lie outside this buffer, since growing frees the old block before the copy is
// made.
bool Q7ByteBuffer::append(const void* source, std::int32_t length)
{
    if (source == nullptr || length < 0)
        return false;
    bool isText = false;
    if (length == 0)
    {
        const std::size_t n = std::strlen(static_cast<const char*>(source));
        if (n >= static_cast<std::size_t>(maxSize))
            return false;
        length = static_cast<std::int32_t>(n) + 1;
        isText = true;
    }
    if (!reserve(std::int64_t{size} + length))
        return false;
    std::memcpy(data.get() + size, source, static_cast<std::size_t>(length));
    // Appending "ab" copies three bytes but adds 2 to the size, so a following "cd" starts on the
    // NUL and gives "abcd".
    size += isText ? length - 1 : length;
    return true;
}

bool Q7ByteBuffer::appendSwapped(const void* value, std::int32_t width)
{
    if (!reserve(std::int64_t{size} + width))
        return false;
    std::memcpy(data.get() + size, value, static_cast<std::size_t>(width));
    // The reversal is done on the stored copy, so the caller's value stays as it was. The result
    // is the opposite of the machine's own order, not a fixed byte order.
    if (swapBytes)
        reverseBytes(data.get() + size, width);
    size += width;
    return true;
}

bool Q7ByteBuffer::appendInt16(std::int16_t value)
{
    return appendSwapped(&value, 2);
}

bool Q7ByteBuffer::appendInt32(std::int32_t value)
{
    return appendSwapped(&value, 4);
}

bool Q7ByteBuffer::appendFloat(float value)
{
    return appendSwapped(&value, 4);
}

bool Q7ByteBuffer::appendItems(const void* source, std::int32_t itemSize, std::int32_t count)
{
    const std::int64_t total = std::int64_t{itemSize} * count;
    if (total == 0)
        return source != nullptr && append(source, 0);
    if (source == nullptr || itemSize < 0 || count < 0 || total > maxSize)
        return false;
    // An offset is kept rather than a pointer, because append may move the data and also advances
    // size.
    const std::int32_t start = size;
    if (!append(source, static_cast<std::int32_t>(total)))
        return false;
    if (swapBytes)
        for (std::int32_t i = 0; i < count; ++i)
            reverseBytes(data.get() + start + std::int64_t{i} * itemSize, itemSize);
    return true;
}

bool Q7ByteBuffer::appendFormatted(const char* text)
{
    return append(text, 0);
}

bool Q7ByteBuffer::appendIntText(std::int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char text[16];
    kxFormat(text, sizeof text, "%d", value);
    return appendFormatted(text);
}

bool Q7ByteBuffer::appendFloatText(std::int32_t precision, float value)
{
    // Room for any float in either form with a sensible precision; a longer text is cut.
    char text[64];
    const float a = std::fabs(value);
    const bool exponent = a > 100000000.0f || a < 0.001f;
    kxFormat(text, sizeof text, exponent ? "%.*e" : "%.*f", precision, value);
    std::size_t n = std::strlen(text);
    // Commas must become points before the trimming below, which looks for a point.
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] == ',')
            text[i] = '.';
    // With precision 4, 2.5 goes from "2.5000" to "2.5" and 3 ends as "3.0". The search for a
    // point protects whole numbers: with precision 0, "100" would otherwise lose its zeros.
    if (!exponent && n >= 2 && std::strchr(text, '.') != nullptr)
        while (n >= 2 && text[n - 1] == '0' && text[n - 2] != '.')
            text[--n] = '\0';
    return appendFormatted(text);
}

bool Q7ByteBuffer::readSwapped(void* value, std::int32_t& cursor, std::int32_t width) const noexcept
{
    // With a size of 6 and a cursor of 4, a 4-byte read fails because only 2 bytes remain. A
    // negative cursor fails too.
    if (!fieldFits(cursor, width, size))
        return false;
    std::memcpy(value, data.get() + cursor, static_cast<std::size_t>(width));
    if (swapBytes)
        reverseBytes(value, width);
    cursor += width;
    return true;
}

std::int16_t Q7ByteBuffer::readInt16(std::int32_t& cursor) const noexcept
{
    std::int16_t v = 0;
    return readSwapped(&v, cursor, 2) ? v : std::int16_t{0};
}

// A failed read and a stored zero both return 0; only the cursor, which stays put on failure,
// tells them apart.
std::int32_t Q7ByteBuffer::readInt32(std::int32_t& cursor) const noexcept
{
    std::int32_t v = 0;
    return readSwapped(&v, cursor, 4) ? v : 0;
}

float Q7ByteBuffer::readFloat(std::int32_t& cursor) const noexcept
{
    float v = 0.0f;
    return readSwapped(&v, cursor, 4) ? v : 0.0f;
}

bool Q7ByteBuffer::readItems(void* destination, std::int32_t& cursor, std::int32_t itemSize,
                             std::int32_t count) const noexcept
{
    const std::int64_t total = std::int64_t{itemSize} * count;
    if (destination == nullptr || itemSize < 0 || count < 0 || !fieldFits(cursor, total, size))
        return false;
    // An empty read ends before memcpy, as data may be null in a buffer that never allocated.
    if (total == 0)
        return true;
    std::memcpy(destination, data.get() + cursor, static_cast<std::size_t>(total));
    if (swapBytes)
        for (std::int32_t i = 0; i < count; ++i)
            reverseBytes(static_cast<std::uint8_t*>(destination) + std::int64_t{i} * itemSize, itemSize);
    cursor += static_cast<std::int32_t>(total);
    return true;
}

bool Q7ByteBuffer::terminate()
{
    if (!reserve(std::int64_t{size} + 1))
        return false;
    data[static_cast<std::size_t>(size)] = '\0';
    return true;
}

const char* Q7ByteBuffer::text()
{
    if (data)
        terminate();
    // The pointer belongs to the buffer and lasts only until a later call reallocates or hands
    // over the data.
    return data.get();
}

std::unique_ptr<char[]> Q7ByteBuffer::detach(std::int32_t* sizeOut)
{
    // This allocates even when the buffer holds nothing, so the caller of an empty buffer receives
    // a lone NUL.
    terminate();
    if (sizeOut)
        *sizeOut = size;
    size = capacity = 0;
    return std::move(data);
}

void Q7ByteBuffer::adopt(std::unique_ptr<char[]> array, std::int32_t length)
{
    data = std::move(array);
    if (data && length == 0)
    {
        size = static_cast<std::int32_t>(std::strlen(data.get()));
        capacity = size + 1;
    }
    else
    {
        // The capacity equals the length, so a later terminate has to reallocate to fit its NUL.
        size = capacity = data ? std::max(length, 0) : 0;
    }
}

} // namespace Fenn::Q7M
