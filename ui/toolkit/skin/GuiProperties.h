#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CRect.h"
#include "ui/toolkit/skin/PropertiesLoader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace VSTGUI {
class CBitmap;
class CFontDesc;
} // namespace VSTGUI

namespace Tamber {

class CBitmapEx;
class CFontDescEx;

// The skin: one process-wide map from full key ("Frame.background") to value text,
// merged from the property files of the skin folder and from what the scripted UI
// adds, with the colour names of "colors.properties", and the skin's bitmaps and
// fonts cached by name. Values are turned into colours, fonts, bitmaps, points,
// rectangles, numbers, flags and alignments on request; sizes written as "10x20"
// are multiplied by the UI scale. A missing value gives the caller's default; a
// present but unreadable one gives the parser's fallback (magenta for a colour).
//
// Skins are outside input: numbers are read with bounded parsers, bitmaps are read
// only inside the skin folder or a folder allowed for them, merging follows no folder
// links and stops at a depth limit, and zipped skins unpack into private folders.
//
// The store is created by its first use (every class-qualified getter creates it) and
// registered with the teardown registry, which deletes it with the last plug-in
// instance. It drops its own references to its bitmaps and fonts then; views and
// records that hold references keep theirs.
//
// Threads: the UI thread.
class GuiProperties : public PropertiesLoader
{
public:
    /** Decides from a property file's stem whether it is merged. */
    using FileFilter = std::function<bool(const std::string& stem)>;

    // A property file whose ".png" values are rewritten into paths under the file's
    // own folder (after the bitmap folder prefix).
    class BitmapFixupProperties : public PropertiesLoader
    {
    public:
        explicit BitmapFixupProperties(const std::string& path);
        /** True when the file could be read. */
        bool isLoaded() const noexcept { return loaded_; }

    private:
        bool loaded_ = false;
    };

    /** The font skins get when they name none. */
    static constexpr const char* defaultFontSpecification = "arial-12";
    /** The colour of an unreadable or unknown colour: it shows on screen. */
    static constexpr VSTGUI::CColor missingColor{255, 0, 255, 255};
    /** Folder levels a merge descends at most. */
    static constexpr int maxMergeDepth = 16;

    /** Reads the skin folder current now (colours, fonts, property files); empty without one. */
    GuiProperties();
    ~GuiProperties() override;

    GuiProperties(const GuiProperties&) = delete;
    GuiProperties& operator=(const GuiProperties&) = delete;

    /** The process's store, created (and registered for teardown) when there is none. */
    static GuiProperties* getInstance();

    // Process-wide settings --------------------------------------------------------------

    /** The bitmap folder prefix and the UI scale, chosen by each engine instance as it is made. */
    static void setScale(const std::string& bitmapFolderPrefix, float scale);
    static float getScale() noexcept;
    static std::string getBitmapFolderPrefix();
    /** The skin folder; a "/" is appended when the path lacks one. Also a bitmap folder. */
    static void setSkinFolder(const std::string& path);
    static std::string getSkinFolder();
    /** Allows bitmaps named by absolute paths to be read inside folder (the data folder). */
    static void allowBitmapFolder(const std::string& folder);
    /** Takes the UI scale the engine chose (now and from then on) as the store's scale. */
    static void installScaleReceiver();
    /** A folder as it is, a ".zip" unpacked into a private folder; empty for anything else. */
    static std::string resolveSkinPath(const std::string& location);

    /** Skin values looked up since the last reset: drawing must look up none. */
    static std::size_t lookupCount() noexcept;
    static void resetLookupCount() noexcept;

    // Loading ------------------------------------------------------------------------------

    /** Merges one property file or a folder tree of them (the filter sees each file's stem). */
    void mergeProperties(const std::string& path, bool fixUpBitmaps, const FileFilter& filter);
    /** Copies every entry of loader, replacing values of equal keys. */
    void addProperties(const PropertiesLoader& loader);
    /** Registers the ".ttf" files of folder's "fonts/" sub-folder. */
    void registerFonts(const std::string& folder);
    /** Registers TrueType bytes from memory under name; ignored once a font was created. */
    void registerFontData(const std::string& name, const std::string& bytes);
    /** A bitmap decoded from PNG bytes and cached under name; a name already cached keeps its bitmap. */
    VSTGUI::CBitmap* addBitmapData(const std::string& name, const void* bytes, std::size_t count);

    // Reads by full key (an absent key reads as empty) ------------------------------------------

    std::string getString(const std::string& key, const std::string& defaultValue) const;
    std::string getString(const std::string& key) const;
    /** "true"/"TRUE" and "false"/"FALSE"; any other text gives the default. */
    bool getBool(const std::string& key, bool defaultValue) const;
    /** As above with the default true. */
    bool getBool(const std::string& key) const;
    int32_t getInt(const std::string& key, int32_t defaultValue) const;
    float getFloat(const std::string& key, float defaultValue) const;
    VSTGUI::CColor getColor(const std::string& key, const VSTGUI::CColor& defaultValue) const;
    VSTGUI::CPoint getPoint(const std::string& key, const VSTGUI::CPoint& defaultValue) const;
    VSTGUI::CBitmap* getBitmap(const std::string& key, VSTGUI::CBitmap* defaultValue);
    VSTGUI::CFontDesc* getFont(const std::string& key, VSTGUI::CFontDesc* defaultValue);
    /** As above with the default font. */
    VSTGUI::CFontDesc* getFont(const std::string& key);
    VSTGUI::CHoriTxtAlign getTextAlignment(const std::string& key, VSTGUI::CHoriTxtAlign defaultValue) const;
    /** The top-left from key + ".position", the size from key + ".size" (each defaulting to the default's). */
    VSTGUI::CRect getRect(const std::string& key, const VSTGUI::CRect& defaultValue) const;
    /** As above with the default (0, 0)-(1, 1). */
    VSTGUI::CRect getRect(const std::string& key) const;

    // Reads of className + "." + key; each creates the store when there is none -------------------

    static std::string getString(const std::string& className, const std::string& key, const std::string& defaultValue);
    static bool getBool(const std::string& className, const std::string& key, bool defaultValue);
    static int32_t getInt(const std::string& className, const std::string& key, int32_t defaultValue);
    static float getFloat(const std::string& className, const std::string& key, float defaultValue);
    static VSTGUI::CColor getColor(const std::string& className, const std::string& key,
                                   const VSTGUI::CColor& defaultValue);
    static VSTGUI::CPoint getPoint(const std::string& className, const std::string& key,
                                   const VSTGUI::CPoint& defaultValue);
    static VSTGUI::CBitmap* getBitmap(const std::string& className, const std::string& key,
                                      VSTGUI::CBitmap* defaultValue);
    static VSTGUI::CFontDesc* getFont(const std::string& className, const std::string& key,
                                      VSTGUI::CFontDesc* defaultValue);
    static VSTGUI::CHoriTxtAlign getTextAlignment(const std::string& className, const std::string& key,
                                                  VSTGUI::CHoriTxtAlign defaultValue);
    static VSTGUI::CRect getRect(const std::string& className, const std::string& key,
                                 const VSTGUI::CRect& defaultValue);

    // Values from texts ------------------------------------------------------------------------

    /** "#RRGGBB", "#RRGGBBAA", "none" (any case) or a name of the colour table; magenta otherwise. */
    VSTGUI::CColor parseColor(const std::string& text) const;
    VSTGUI::CColor colorFromString(const std::string& text) const { return parseColor(text); }
    /** Only the "#" forms; magenta otherwise. */
    static VSTGUI::CColor parseHexColor(const std::string& text);
    /** "0x" + hexadecimal, else decimal (leading digits suffice), else 0. */
    static int32_t parseInt(const std::string& text);
    /** A decimal number, else 0 (also for infinities and NaN). */
    static float parseFloat(const std::string& text);
    /** "10x20", "(10, 20)" and "10*20" times the UI scale, "[10, 20]" as written; false for anything else. */
    static bool parsePoint(const std::string& text, VSTGUI::CPoint& point);
    /** The parsed point, else (0, 0). */
    static VSTGUI::CPoint pointFromString(const std::string& text);
    /** "left", "center", "right"; left for anything else. */
    static VSTGUI::CHoriTxtAlign parseTextAlignment(const std::string& text);
    /** The font a text "face-size-style..." names: cached by the exact text. */
    VSTGUI::CFontDesc* createFont(const std::string& fontText);
    /** The bitmap of a name (cached by its lower-case form); none for "none", "" or a file that does not load. */
    VSTGUI::CBitmap* loadBitmap(const std::string& name);
    VSTGUI::CBitmap* bitmapFromString(const std::string& name) { return loadBitmap(name); }

    /** The colour names, or null before "colors.properties" was found. */
    const PropertiesLoader* getColorTable() const noexcept { return colorTable_.get(); }

private:
    /** The value of key, empty when absent (counted as one lookup). */
    const std::string& valueOf(const std::string& key) const;
    void merge(const std::string& path, bool fixUpBitmaps, const FileFilter& filter, int depth);
    void registerTrueType(const std::string& name, const std::string& bytes);

    std::unique_ptr<PropertiesLoader> colorTable_;
    std::unordered_map<std::string, CBitmapEx*> bitmaps_;
    std::unordered_map<std::string, CFontDescEx*> fonts_;
};

} // namespace Tamber
