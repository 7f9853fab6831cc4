#include "host/adapter/BoundedText.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace juce {

namespace {

/** Bytes of the well-formed UTF-8 sequence a lead byte begins, 0 for a byte that begins none. */
size_t sequenceLengthOf(uint8_t lead) noexcept
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

/** Whether byte may follow lead at position 1 of its sequence (no overlong forms, surrogates or code points past
 * U+10FFFF). */
bool isSecondByteOf(uint8_t lead, uint8_t byte) noexcept
{
    switch (lead)
    {
    case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
    case 0xED: return byte >= 0x80 && byte <= 0x9F;
    case 0xF0: return byte >= 0x90 && byte <= 0xBF;
    case 0xF4: return byte >= 0x80 && byte <= 0x8F;
    default: return byte >= 0x80 && byte <= 0xBF;
    }
}

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

} // namespace

String textOfBoundedBytes(const void* data, size_t capacity)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t length = 0;
    while (bytes != nullptr && length < capacity && bytes[length] != 0)
        ++length;

    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < length;)
    {
        const size_t expected = sequenceLengthOf(bytes[i]);
        size_t present = expected > 0 ? 1 : 0;
        while (present > 0 && present < expected && i + present < length &&
               (present == 1 ? isSecondByteOf(bytes[i], bytes[i + present])
                             : bytes[i + present] >= 0x80 && bytes[i + present] <= 0xBF))
            ++present;

        if (expected > 0 && present == expected)
        {
            text.append(reinterpret_cast<const char*>(bytes + i), expected);
            i += expected;
        }
        else if (expected > 0 && i + present == length)
        {
            break; // the end of the name cut this character short
        }
        else
        {
            text += replacementCharacter;
            i += std::max<size_t>(present, 1);
        }
    }
    return String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace juce
