/*
 * Maps a font name and style to a JUCE typeface, and turns font descriptions into sized fonts and
 * text widths. Registration checks the bytes with FreeType, has JUCE build the face, then stores
 * it under a key made from name and style. Lookups rebuild that key and fall back in steps, ending
 * at the system's sans face. One lock guards the map and the fallback key.
 */
#include "platform/gui/FontRegistry.h"

#include "platform/gui/CFontDesc.h"
#include "platform/gui/JuceText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <limits>

namespace Platform::Gui {

namespace {

constexpr int32_t faceStyles = VSTGUI::kBoldFace | VSTGUI::kItalicFace;

int juceStyleOf(int32_t style)
{
    int flags = juce::Font::plain;
    if ((style & VSTGUI::kBoldFace) != 0)
        flags |= juce::Font::bold;
    if ((style & VSTGUI::kItalicFace) != 0)
        flags |= juce::Font::italic;
    return flags;
}

// True when FreeType finds a scalable face in the bytes. JUCE hands whatever it gets
// to FreeType and reads the face without checking, so bytes from a skin are checked
// here first.
bool holdsScalableFace(const void* bytes, std::size_t size)
{
    // FreeType takes a signed length, so a size beyond FT_Long would not survive the cast below.
    if (size > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    const bool found =
        FT_New_Memory_Face(library, static_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(size), 0, &face) == 0 &&
        face != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
    // The face goes before the library that owns it; the answer is already in found, so nothing
    // reads the face afterwards.
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return found;
}

} // namespace

FontRegistry& FontRegistry::instance()
{
    static FontRegistry registry;
    return registry;
}

std::string FontRegistry::keyOf(const std::string& name, int32_t style)
{
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Masking keeps only bold and italic, so an underlined "Arial" shares the key "arial/0" with
    // the plain one.
    return key + "/" + std::to_string(style & faceStyles);
}

bool FontRegistry::registerFont(const std::string& name, const void* bytes, std::size_t size, int32_t style)
{
    if (name.empty() || bytes == nullptr || size == 0 || !holdsScalableFace(bytes, size))
        return false;
    juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(bytes, size);
    if (face == nullptr || face->getName().isEmpty())
        return false;
    // Parsing is finished before the lock is taken, so drawing threads wait only for the map
    // write. Registering the same name and style again replaces the face.
    std::lock_guard guard(lock_);
    faces_[keyOf(name, style)] = face;
    return true;
}

bool FontRegistry::setFallbackFace(const std::string& name)
{
    std::lock_guard guard(lock_);
    // Only a face stored without bold or italic qualifies. On failure the earlier fallback stays.
    const std::string key = keyOf(name, 0);
    if (faces_.count(key) == 0)
        return false;
    fallbackKey_ = key;
    return true;
}

bool FontRegistry::hasFace(const std::string& name) const
{
    std::lock_guard guard(lock_);
    for (const int32_t style : {0, int32_t(VSTGUI::kBoldFace), int32_t(VSTGUI::kItalicFace), faceStyles})
        if (faces_.count(keyOf(name, style)) != 0)
            return true;
    return false;
}

void FontRegistry::clear()
{
    std::lock_guard guard(lock_);
    faces_.clear();
    fallbackKey_.clear();
}

juce::Typeface::Ptr FontRegistry::registeredFace(const VSTGUI::CFontDesc& font) const
{
    // The caller holds lock_, which is not recursive, so locking here would deadlock. Until a
    // fallback is chosen the third key is empty and matches nothing, as each stored key contains a
    // slash.
    for (const std::string& key : {keyOf(font.getName(), font.getStyle()), keyOf(font.getName(), 0), fallbackKey_})
        if (auto found = faces_.find(key); found != faces_.end())
            return found->second;
    return nullptr;
}

juce::Font FontRegistry::fontFor(const VSTGUI::CFontDesc& font) const
{
    // Sizes below 1 are raised to 1, so a description of size 0 still gives a usable font.
    const auto size = static_cast<float>(std::max(1.0, font.getSize()));
    juce::Font result;
    {
        std::lock_guard guard(lock_);
        if (juce::Typeface::Ptr face = registeredFace(font))
        {
            result = juce::Font(face);
        }
        else
        {
            // The system's sans face (through fontconfig's folders), in the asked style.
            result = juce::Font(juce::Font::getDefaultSansSerifFontName(), size, juceStyleOf(font.getStyle()));
        }
    }
    // JUCE's plain height spans ascent plus descent; the point height sets the em instead. It
    // applies to both branches, since a font made from a typeface alone carries no requested size.
    result = result.withPointHeight(size);
    if ((font.getStyle() & VSTGUI::kUnderlineFace) != 0)
        result.setUnderline(true);
    return result;
}

double FontRegistry::stringWidth(const VSTGUI::CFontDesc& font, const std::string& text) const
{
    return fontFor(font).getStringWidthFloat(toJuceString(text));
}

} // namespace Platform::Gui
