/*
 * Copies byte blocks and texts into owned heap memory and hands them out as a pointer with a byte
 * count, where a text's count includes its terminator.
 */
#include "dsplib/patch/bytes/Q7DataBlock.h"

#include <cstring>

namespace Fenn::Q7M {

bool Q7DataBlock::set(const void* source, std::int32_t length)
{
    if (source == nullptr || length < 0)
        return false;
    if (length == 0)
    {
        const std::size_t text = std::strlen(static_cast<const char*>(source));
        // Leaves room for the terminator: "abc" gives 3 here and a length of 4.
        if (text >= INT32_MAX)
            return false;
        length = static_cast<std::int32_t>(text) + 1;
    }
    // The copy is complete before the old bytes go, so source may point into this block, and a
    // failed allocation leaves the block unchanged.
    auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
    std::memcpy(copy.get(), source, static_cast<std::size_t>(length));
    data = std::move(copy);
    size = length;
    return true;
}

const void* Q7DataBlock::get(std::int32_t* sizeOut) const noexcept
{
    if (sizeOut)
        *sizeOut = size;
    return data.get();
}

const char* getTextData(const char* text, std::int32_t* size) noexcept
{
    if (size)
        *size = text ? static_cast<std::int32_t>(std::strlen(text) + 1) : 0;
    return text;
}

const char* getTextData(const char* const* holder, std::int32_t* size) noexcept
{
    return getTextData(holder ? *holder : nullptr, size);
}

bool setDataCopy(std::unique_ptr<char[]>& holder, const void* source, std::int32_t length)
{
    // Freed before the copy, so source must not point into holder. A length of 1 then leaves it
    // empty, a length of 2 is copied.
    holder.reset();
    if (source != nullptr && length >= 2)
    {
        holder = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length));
        std::memcpy(holder.get(), source, static_cast<std::size_t>(length));
    }
    return true;
}

void clearDataCopy(std::unique_ptr<char[]>& holder) noexcept
{
    holder.reset();
}

} // namespace Fenn::Q7M
