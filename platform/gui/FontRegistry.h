#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace VSTGUI {
class CFontDesc;
}

namespace Platform::Gui {

// The faces text is drawn with: TrueType faces registered from bytes in memory (the
// skin's fonts, or a test's pinned face) under a name and a style, and one sans face
// for every name that was never registered ("arial" included). The registry says
// when a name has no face of its own, so callers can report a missing skin font.
// Names compare without regard to case.
//
// Threads: any; the registry is guarded by its own lock.
class FontRegistry
{
public:
    /** The process-wide registry. */
    static FontRegistry& instance();

    /**
     * Registers TrueType bytes as the face of name and style (CTxtFace bits; bold and
     * italic count). False, with nothing registered, when the bytes hold no face.
     */
    bool registerFont(const std::string& name, const void* bytes, std::size_t size, int32_t style = 0);

    /** Makes a registered face the one sans face unregistered names get; false when name has none. */
    bool setFallbackFace(const std::string& name);

    /** True when name has a face of its own (in any style). */
    bool hasFace(const std::string& name) const;

    /** Forgets every registered face and the fallback choice (tests). */
    void clear();

    /**
     * The JUCE font for a font description: its registered face in its style, else its
     * regular face, else the sans face; sized so that its em is the description's size.
     */
    juce::Font fontFor(const VSTGUI::CFontDesc& font) const;

    /** The width of UTF-8 text in the font. */
    double stringWidth(const VSTGUI::CFontDesc& font, const std::string& text) const;

private:
    FontRegistry() = default;

    static std::string keyOf(const std::string& name, int32_t style);
    /** The registered face for a description, or null (lock held). */
    juce::Typeface::Ptr registeredFace(const VSTGUI::CFontDesc& font) const;

    mutable std::mutex lock_;
    std::map<std::string, juce::Typeface::Ptr> faces_;
    std::string fallbackKey_;
};

} // namespace Platform::Gui
