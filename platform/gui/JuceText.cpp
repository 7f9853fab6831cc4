#include "platform/gui/JuceText.h"

#include <vector>

namespace Platform::Gui {

namespace {

constexpr juce::juce_wchar replacementCharacter = 0xFFFD;

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when the bytes
// there are no valid sequence (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t decodeAt(const std::string& text, std::size_t i, juce::juce_wchar& codePoint)
{
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    uint32_t value = 0;
    uint32_t minimum = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    }
    else
    {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
    {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = static_cast<juce::juce_wchar>(value);
    return length;
}

} // namespace

juce::String toJuceString(const std::string& text)
{
    std::vector<juce::juce_wchar> characters;
    characters.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();)
    {
        juce::juce_wchar codePoint = 0;
        const std::size_t length = decodeAt(text, i, codePoint);
        if (length == 0)
        {
            characters.push_back(replacementCharacter);
            ++i;
            continue;
        }
        if (codePoint == 0)
            break;
        characters.push_back(codePoint);
        i += length;
    }
    characters.push_back(0);
    return juce::String(juce::CharPointer_UTF32(characters.data()));
}

} // namespace Platform::Gui
