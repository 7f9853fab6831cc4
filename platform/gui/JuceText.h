#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace Platform::Gui {

/**
 * The system's UTF-8 text as JUCE text. Bytes that are not valid UTF-8 (a stray
 * Latin-1 letter in a path, a cut sequence) each become U+FFFD instead of swallowing
 * the characters after them; the text ends at the first zero byte.
 */
juce::String toJuceString(const std::string& text);

} // namespace Platform::Gui
