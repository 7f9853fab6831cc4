#include "platform/gui/JuceText.h"

#include "platform/Utf8.h"

#include <cstdint>
#include <vector>

namespace Platform::Gui {

namespace {

constexpr juce::juce_wchar replacementCharacter = 0xFFFD;

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when the bytes
// there are no valid sequence (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t decodeAt(const std::string& text, std::size_t i, juce::juce_wchar& codePoint)
{
    const std::size_t length = Platform::utf8SequenceAt(text, i);
    if (length == 0)
        return 0;
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t value = length == 1 ? lead : lead & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k)
        value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3fu);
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
