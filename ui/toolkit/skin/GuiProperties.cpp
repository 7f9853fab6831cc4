/*
 * Keeps the skin's keys and their texts in one store and converts a text each time it is read. The
 * constructor loads from the folder in settings(), so setSkinFolder() must come before the first
 * getInstance(). Typed reads go through valueOf() to a parse function, and the static reads first
 * join class and key into one name. Bitmaps and fonts are made on first use, cached and owned by
 * the store until its destructor. Bitmap files are read only from folders recorded by
 * allowBitmapFolder().
 */
#include "ui/toolkit/skin/GuiProperties.h"

#include "engine/face/vst/UiScale.h"
#include "framework/singletons/Executionner.h"
#include "platform/gui/FontRegistry.h"
#include "ui/toolkit/skin/CBitmapEx.h"
#include "ui/toolkit/skin/CFontDescEx.h"
#include "ui/toolkit/skin/SkinArchive.h"
#include "ui/toolkit/skin/SkinTextScanner.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace Tamber {

using namespace VSTGUI;
namespace fs = std::filesystem;

namespace {

// The process-wide settings, shared by every engine instance and editor.
struct Settings
{
    // Empty, or ending in "/", so that names can be appended directly.
    std::string skinFolder;
    // Goes between the skin folder and a relative bitmap name.
    std::string bitmapFolderPrefix;
    // Multiplies font sizes and most points as their texts are parsed.
    float scale = 1.0f;
    // Folders bitmaps may be read from (canonical), and the skin folder among them.
    std::vector<fs::path> bitmapFolders;
    // Counts the calls of valueOf(), found or not.
    std::size_t lookups = 0;
};

Settings& settings()
{
    // A local static is built at first use, so other static objects may call this during start-up.
    static Settings shared;
    return shared;
}

const std::string& emptyText()
{
    // valueOf() returns a reference, so its empty result has to outlive the call.
    static const std::string empty;
    return empty;
}

std::string lowerCase(std::string text)
{
    // tolower() is undefined for negative values, which a plain char may hold for bytes above 127;
    // hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// An empty folder stays empty, as a lone "/" would mean the root.
std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

/** The canonical form of an existing folder; empty when it does not exist. */
fs::path canonicalFolder(const std::string& folder)
{
    std::error_code error;
    fs::path canonical = fs::canonical(folder, error);
    if (error || !fs::is_directory(canonical, error))
        return {};
    return canonical;
}

/** True when path (canonical) lies inside folder (canonical). */
bool isInside(const fs::path& path, const fs::path& folder)
{
    // Compares whole path components, so "/skins/ab" is not inside "/skins/a". The folder itself
    // does not count as inside either.
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

bool readBytes(const fs::path& path, std::string& bytes)
{
    std::ifstream input(path, std::ios::binary);
    if (!input)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    return !input.bad();
}

// Gives the caller a new reference, or null when the bytes are no picture. Exceptions end here, so
// a broken bitmap looks the same as a missing one.
CBitmapEx* decodedBitmap(const void* bytes, std::size_t count)
{
    try
    {
        auto* bitmap = new CBitmapEx(bytes, count);
        if (bitmap->isLoaded())
            return bitmap;
        bitmap->forget();
    }
    catch (...)
    {
    }
    return nullptr;
}

// The receiver gets the scale first, while setScale() takes the folder first.
void receiveUiScale(float scale, const std::string& folder)
{
    GuiProperties::setScale(folder, scale);
}

} // namespace

// BitmapFixupProperties --------------------------------------------------------------------------------

GuiProperties::BitmapFixupProperties::BitmapFixupProperties(const std::string& path)
{
    loaded_ = loadFile(path);
    const std::string folder = withSlash(fs::path(path).parent_path().string());
    // Bitmap names become absolute, so loadBitmap() looks beside this properties file and not in
    // the skin folder. With the prefix "big/", "a.png" in "/skins/x/main.properties" becomes
    // "/skins/x/big/a.png". The extension must be ".png" in lower case.
    const std::string prefix = getBitmapFolderPrefix();
    for (auto& [key, value] : entries_)
    {
        if (fs::path(value).extension() != ".png")
            continue;
        const std::string name = prefix + value;
        value = fs::path(name).is_absolute() ? name : folder + name;
    }
}

// The store ----------------------------------------------------------------------------------------------

GuiProperties::GuiProperties()
{
    // Without a skin folder the store starts empty; mergeProperties() can still fill it.
    const std::string skin = getSkinFolder();
    if (skin.empty())
        return;
    std::error_code error;
    const std::string colors = skin + "colors.properties";
    if (fs::exists(fs::symlink_status(colors, error)))
    {
        colorTable_ = std::make_unique<PropertiesLoader>();
        colorTable_->loadFile(colors);
    }
    registerFonts(skin);
    // The colour table stays out of the entries: its keys are colour names, which parseColor()
    // looks up separately.
    mergeProperties(skin, false, [](const std::string& stem) { return stem != "colors"; });
}

GuiProperties::~GuiProperties()
{
    // loadBitmap() leaves a null entry for a name it could not load, so bitmaps are tested;
    // createFont() stores no null.
    for (auto& [key, bitmap] : bitmaps_)
        if (bitmap != nullptr)
            bitmap->forget();
    for (auto& [key, font] : fonts_)
        font->forget();
    SkinArchive::removeUnpackedFolders();
}

GuiProperties* GuiProperties::getInstance()
{
    return Singleton<GuiProperties>::getInstance();
}

// Points are scaled at each read, so a new scale counts from the next one. Fonts and bitmaps
// already cached stay as they were made.
void GuiProperties::setScale(const std::string& bitmapFolderPrefix, float scale)
{
    settings().bitmapFolderPrefix = bitmapFolderPrefix;
    settings().scale = scale;
}

float GuiProperties::getScale() noexcept
{
    return settings().scale;
}

std::string GuiProperties::getBitmapFolderPrefix()
{
    return settings().bitmapFolderPrefix;
}

// The skin folder is also allowed as a source of bitmaps, without which loadBitmap() would refuse
// its files.
void GuiProperties::setSkinFolder(const std::string& path)
{
    settings().skinFolder = withSlash(path);
    allowBitmapFolder(path);
}

std::string GuiProperties::getSkinFolder()
{
    return settings().skinFolder;
}

void GuiProperties::allowBitmapFolder(const std::string& folder)
{
    // loadBitmap() compares canonical paths, so the folder is stored in that form. A missing
    // folder or one already listed adds nothing.
    fs::path canonical = canonicalFolder(folder);
    auto& folders = settings().bitmapFolders;
    if (!canonical.empty() && std::find(folders.begin(), folders.end(), canonical) == folders.end())
        folders.push_back(std::move(canonical));
}

void GuiProperties::installScaleReceiver()
{
    // The receiver hears of later changes; the line after it fetches the scale that is already
    // set.
    setUiScaleReceiver(&receiveUiScale);
    setScale(getUiScaleFolder(), getUiScale());
}

// Turns a skin location into a folder: a directory is returned as given, a ".zip" file is unpacked
// and the new folder allowed for bitmaps. Anything else gives an empty string.
std::string GuiProperties::resolveSkinPath(const std::string& location)
{
    std::error_code error;
    const fs::file_status status = fs::status(location, error);
    if (error || !fs::exists(status))
        return {};
    if (fs::is_directory(status))
        return location;
    if (fs::path(location).extension() != ".zip")
        return {};
    std::string folder = SkinArchive::unpack(location);
    if (!folder.empty())
        allowBitmapFolder(folder);
    return folder;
}

std::size_t GuiProperties::lookupCount() noexcept
{
    return settings().lookups;
}

void GuiProperties::resetLookupCount() noexcept
{
    settings().lookups = 0;
}

// Loading ------------------------------------------------------------------------------------------------

void GuiProperties::mergeProperties(const std::string& path, bool fixUpBitmaps, const FileFilter& filter)
{
    // The fix-up makes bitmap names absolute paths under this folder, and loadBitmap() accepts
    // those only if the folder is allowed.
    std::error_code error;
    if (fixUpBitmaps && fs::is_directory(path, error))
        allowBitmapFolder(path);
    merge(path, fixUpBitmaps, filter, 0);
}

void GuiProperties::merge(const std::string& path, bool fixUpBitmaps, const FileFilter& filter, int depth)
{
    std::error_code error;
    // The location given is taken as it is; below it, links are not followed.
    const fs::file_status status = depth == 0 ? fs::status(path, error) : fs::symlink_status(path, error);
    if (error || fs::is_symlink(status))
        return;
    if (fs::is_directory(status))
    {
        // Limits how deep nested folders are followed.
        if (depth >= maxMergeDepth)
            return;
        // The names are collected before the recursion, so the folder is no longer open while its
        // subfolders are read.
        std::vector<std::string> entries;
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path().string());
        for (const std::string& entry : entries)
            merge(entry, fixUpBitmaps, filter, depth + 1);
        return;
    }
    const fs::path file(path);
    // The filter sees the file name without its extension, for example "colors".
    if (file.extension() != ".properties" || (filter && !filter(file.stem().string())))
        return;
    try
    {
        if (fixUpBitmaps)
        {
            const BitmapFixupProperties loader(path);
            if (loader.isLoaded())
                addProperties(loader);
        }
        else
        {
            PropertiesLoader loader;
            if (loader.loadFile(path))
                addProperties(loader);
        }
    }
    catch (...)
    {
        // A file that fails to load is left out; the others still merge.
    }
}

// A later file replaces the value of a key already present. Directory order is unspecified, so two
// files of one folder that share a key have no fixed winner.
void GuiProperties::addProperties(const PropertiesLoader& loader)
{
    for (const auto& [key, value] : loader.getEntries())
        entries_[key] = value;
}

// Looks at the files directly in "fonts", not in its subfolders; each face is registered under its
// file name without ".ttf".
void GuiProperties::registerFonts(const std::string& folder)
{
    const fs::path fonts = fs::path(withSlash(folder)) / "fonts";
    std::error_code error;
    if (!fs::is_directory(fonts, error))
        return;
    for (fs::directory_iterator it(fonts, error), end; !error && it != end; it.increment(error))
    {
        std::string bytes;
        if (it->path().extension() == ".ttf" && it->is_regular_file(error) && readBytes(it->path(), bytes))
            registerTrueType(it->path().stem().string(), bytes);
    }
}

void GuiProperties::registerFontData(const std::string& name, const std::string& bytes)
{
    // Fonts made before would not see the new face: the first font closes registration.
    if (!fonts_.empty())
        return;
    registerTrueType(name, bytes);
}

// Registers the same data twice: under the given name, then under the family name with style bits.
// Data the registry refuses is not tried again.
void GuiProperties::registerTrueType(const std::string& name, const std::string& bytes)
{
    auto& registry = Platform::Gui::FontRegistry::instance();
    if (!registry.registerFont(name, bytes.data(), bytes.size()))
        return;
    // Skins also name a face by its family, whatever its file is called.
    const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size());
    if (face == nullptr || face->getName().isEmpty())
        return;
    // The style is matched by words in lower case, so "Bold Italic" sets both bits and "Oblique"
    // counts as italic.
    const juce::String style = face->getStyle().toLowerCase();
    int32_t styleBits = kNormalFace;
    if (style.contains("bold"))
        styleBits |= kBoldFace;
    if (style.contains("italic") || style.contains("oblique"))
        styleBits |= kItalicFace;
    registry.registerFont(face->getName().toStdString(), bytes.data(), bytes.size(), styleBits);
}

// Uses the same lower-case key as loadBitmap(), which then finds the picture without opening a
// file. The first picture decoded for a name stays; after a failed decoding the entry is null and
// a later call may fill it. The store keeps ownership of the result.
CBitmap* GuiProperties::addBitmapData(const std::string& name, const void* bytes, std::size_t count)
{
    const std::string key = lowerCase(name);
    if (key.empty() || key == "none")
        return nullptr;
    CBitmapEx*& cached = bitmaps_[key];
    if (cached == nullptr)
        cached = decodedBitmap(bytes, count);
    return cached;
}

// Reads by full key ------------------------------------------------------------------------------------------

const std::string& GuiProperties::valueOf(const std::string& key) const
{
    // An absent key and an empty value look the same to the callers, which is why the typed reads
    // test for empty before they use the default.
    ++settings().lookups;
    const std::string* value = find(key);
    return value != nullptr ? *value : emptyText();
}

std::string GuiProperties::getString(const std::string& key, const std::string& defaultValue) const
{
    const std::string& value = valueOf(key);
    return value.empty() ? defaultValue : value;
}

std::string GuiProperties::getString(const std::string& key) const
{
    return valueOf(key);
}

// Just these four spellings count: "True" or "1" gives the default.
bool GuiProperties::getBool(const std::string& key, bool defaultValue) const
{
    const std::string& value = valueOf(key);
    if (value == "true" || value == "TRUE")
        return true;
    if (value == "false" || value == "FALSE")
        return false;
    return defaultValue;
}

// An absent or unreadable value reads as true here.
bool GuiProperties::getBool(const std::string& key) const
{
    return getBool(key, true);
}

// The default stands in for an absent or empty value only; a text that is no number gives 0.
int32_t GuiProperties::getInt(const std::string& key, int32_t defaultValue) const
{
    const std::string& value = valueOf(key);
    return value.empty() ? defaultValue : parseInt(value);
}

float GuiProperties::getFloat(const std::string& key, float defaultValue) const
{
    const std::string& value = valueOf(key);
    return value.empty() ? defaultValue : parseFloat(value);
}

CColor GuiProperties::getColor(const std::string& key, const CColor& defaultValue) const
{
    const std::string& value = valueOf(key);
    return value.empty() ? defaultValue : parseColor(value);
}

CPoint GuiProperties::getPoint(const std::string& key, const CPoint& defaultValue) const
{
    const std::string& value = valueOf(key);
    return value.empty() ? defaultValue : pointFromString(value);
}

// A name that is present but cannot be loaded gives null, not the default. The store owns a bitmap
// it loads, so callers must not release it without taking a reference.
CBitmap* GuiProperties::getBitmap(const std::string& key, CBitmap* defaultValue)
{
    const std::string value = valueOf(key);
    return value.empty() ? defaultValue : loadBitmap(value);
}

CFontDesc* GuiProperties::getFont(const std::string& key, CFontDesc* defaultValue)
{
    const std::string value = valueOf(key);
    return value.empty() ? defaultValue : createFont(value);
}

CFontDesc* GuiProperties::getFont(const std::string& key)
{
    // The default font is created even when the key has a value, because arguments are evaluated
    // before the call; later calls find it in the cache.
    return getFont(key, createFont(defaultFontSpecification));
}

CHoriTxtAlign GuiProperties::getTextAlignment(const std::string& key, CHoriTxtAlign defaultValue) const
{
    const std::string& value = valueOf(key);
    return value.empty() ? defaultValue : parseTextAlignment(value);
}

// Position and size are separate keys and fall back separately: "Knob" reads "Knob.position" and
// "Knob.size". The default's numbers are used unscaled.
CRect GuiProperties::getRect(const std::string& key, const CRect& defaultValue) const
{
    const CPoint topLeft = getPoint(key + ".position", defaultValue.getTopLeft());
    const CPoint size = getPoint(key + ".size", defaultValue.getSize());
    return CRect(topLeft, size);
}

CRect GuiProperties::getRect(const std::string& key) const
{
    return getRect(key, CRect(0.0, 0.0, 1.0, 1.0));
}

// Reads of a class's key ----------------------------------------------------------------------------------------

namespace {

// Joins "Slider" and "color" to "Slider.color", the form in which the entries are keyed.
std::string classKey(const std::string& className, const std::string& key)
{
    return className + "." + key;
}

} // namespace

std::string GuiProperties::getString(const std::string& className, const std::string& key,
                                     const std::string& defaultValue)
{
    return getInstance()->getString(classKey(className, key), defaultValue);
}

bool GuiProperties::getBool(const std::string& className, const std::string& key, bool defaultValue)
{
    return getInstance()->getBool(classKey(className, key), defaultValue);
}

int32_t GuiProperties::getInt(const std::string& className, const std::string& key, int32_t defaultValue)
{
    return getInstance()->getInt(classKey(className, key), defaultValue);
}

float GuiProperties::getFloat(const std::string& className, const std::string& key, float defaultValue)
{
    return getInstance()->getFloat(classKey(className, key), defaultValue);
}

CColor GuiProperties::getColor(const std::string& className, const std::string& key, const CColor& defaultValue)
{
    return getInstance()->getColor(classKey(className, key), defaultValue);
}

CPoint GuiProperties::getPoint(const std::string& className, const std::string& key, const CPoint& defaultValue)
{
    return getInstance()->getPoint(classKey(className, key), defaultValue);
}

CBitmap* GuiProperties::getBitmap(const std::string& className, const std::string& key, CBitmap* defaultValue)
{
    return getInstance()->getBitmap(classKey(className, key), defaultValue);
}

CFontDesc* GuiProperties::getFont(const std::string& className, const std::string& key, CFontDesc* defaultValue)
{
    return getInstance()->getFont(classKey(className, key), defaultValue);
}

CHoriTxtAlign GuiProperties::getTextAlignment(const std::string& className, const std::string& key,
                                              CHoriTxtAlign defaultValue)
{
    return getInstance()->getTextAlignment(classKey(className, key), defaultValue);
}

CRect GuiProperties::getRect(const std::string& className, const std::string& key, const CRect& defaultValue)
{
    return getInstance()->getRect(classKey(className, key), defaultValue);
}

// Values from texts ------------------------------------------------------------------------------------------------

CColor GuiProperties::parseHexColor(const std::string& text)
{
    if (text.empty() || text.front() != '#')
        return missingColor;
    SkinTextScanner scanner(std::string_view(text).substr(1));
    uint32_t n = 0;
    if (!scanner.readHex(n))
        return missingColor;
    // Every character after "#" counts, trailing junk too: more than six make RRGGBBAA.
    if (text.size() - 1 > 6)
        return MakeCColor(static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                          static_cast<uint8_t>(n));
    // Up to six characters make an opaque colour: "#FF8000" gives 255, 128, 0 with alpha 255. With
    // eight, as in "#FF800040", the last pair is the alpha, 64.
    return MakeCColor(static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 255);
}

CColor GuiProperties::parseColor(const std::string& text) const
{
    if (!text.empty() && text.front() == '#')
        return parseHexColor(text);
    // Names are looked up in upper case, so the colour table must have upper-case keys. "NONE" is
    // answered first and cannot be redefined there.
    const std::string name = upperCase(text);
    if (name == "NONE")
        return kTransparentCColor;
    const std::string* entry = colorTable_ != nullptr ? colorTable_->find(name) : nullptr;
    // An entry has to be a "#" colour itself; a name that refers to another name is not followed
    // and gives missingColor.
    if (entry == nullptr || entry->empty() || entry->front() != '#')
        return missingColor;
    return parseHexColor(*entry);
}

int32_t GuiProperties::parseInt(const std::string& text)
{
    // Hexadecimal covers all 32 bits, so "0xFFFFFFFF" becomes -1. If no hex digit follows "0x",
    // the text is read as decimal.
    if (startsWith(text, "0x"))
    {
        SkinTextScanner hex(std::string_view(text).substr(2));
        uint32_t value = 0;
        if (hex.readHex(value))
            return static_cast<int32_t>(value);
    }
    SkinTextScanner decimal(text);
    int32_t value = 0;
    return decimal.readDecimal(value) ? value : 0;
}

float GuiProperties::parseFloat(const std::string& text)
{
    SkinTextScanner scanner(text);
    // from_chars() accepts neither leading blanks nor a "+", so both are handled by hand. In
    // return it ignores the locale: the decimal separator is a point on every system.
    scanner.skipBlanks();
    std::string_view rest = scanner.rest();
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
    {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    float value = 0.0f;
    // Text after the number is ignored, so "2.5px" gives 2.5. A value out of range, infinite or
    // not a number becomes 0.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return 0.0f;
    return negative ? -value : value;
}

bool GuiProperties::parsePoint(const std::string& text, CPoint& point)
{
    int32_t x = 0;
    int32_t y = 0;
    // These three forms are scaled, the bracketed one below is not: at scale 2, "10x20" gives (20,
    // 40) and "[10, 20]" stays (10, 20). If no form fits, point is left untouched.
    for (const char* format : {"%dx%d", "(%d, %d)", "%d*%d"})
        if (SkinTextScanner::scanPair(text, format, x, y))
        {
            const float scale = getScale();
            point = CPoint(static_cast<float>(x) * scale, static_cast<float>(y) * scale);
            return true;
        }
    if (SkinTextScanner::scanPair(text, "[%d, %d]", x, y))
    {
        point = CPoint(x, y);
        return true;
    }
    return false;
}

// A text in none of the forms gives the origin, not the caller's default.
CPoint GuiProperties::pointFromString(const std::string& text)
{
    CPoint point;
    return parsePoint(text, point) ? point : CPoint();
}

CHoriTxtAlign GuiProperties::parseTextAlignment(const std::string& text)
{
    if (text == "center")
        return kCenterText;
    if (text == "right")
        return kRightText;
    // "left" and unknown words both end here.
    return kLeftText;
}

CFontDesc* GuiProperties::createFont(const std::string& fontText)
{
    // The whole text is the key, so a repeated specification returns the same font at the size it
    // was first given.
    if (auto found = fonts_.find(fontText); found != fonts_.end())
        return found->second;

    std::vector<std::string> parts;
    std::size_t start = 0;
    // A "-" in the very first place belongs to the face's name.
    for (std::size_t dash = fontText.find('-', 1); dash != std::string::npos; dash = fontText.find('-', dash + 1))
    {
        parts.push_back(fontText.substr(start, dash - start));
        start = dash + 1;
    }
    parts.push_back(fontText.substr(start));

    CCoord size = 12.0;
    int32_t style = kNormalFace;
    // Parts after the face may come in any order, and unknown ones are skipped. At scale 1.5,
    // "Face-15-bold" is bold with size 22, since 22.5 is cut to a whole number.
    for (std::size_t i = 1; i < parts.size(); ++i)
    {
        SkinTextScanner scanner(parts[i]);
        int32_t number = 0;
        if (scanner.readDecimal(number))
            size = std::trunc(static_cast<float>(number) * getScale());
        else if (parts[i] == "bold")
            style += kBoldFace;
        else if (parts[i] == "italic")
            style += kItalicFace;
        else if (parts[i] == "underline")
            style += kUnderlineFace;
        else if (parts[i] == "strikeout")
            style += 16;
    }
    // The store holds the new font's first reference and releases it in the destructor; callers
    // only borrow the pointer.
    auto* font = new CFontDescEx(parts.front(), size, style);
    fonts_.emplace(fontText, font);
    return font;
}

CBitmap* GuiProperties::loadBitmap(const std::string& name)
{
    // Names that differ only in letter case share one cache entry, so the first one loaded serves
    // them all.
    const std::string key = lowerCase(name);
    if (key.empty() || key == "none")
        return nullptr;
    // The reference creates a null entry for a new name. A failed load leaves it null, so the next
    // call tries the file again.
    CBitmapEx*& cached = bitmaps_[key];
    if (cached != nullptr)
        return cached;

    // Absolute names are opened with their own letter case; the others lie in the skin folder.
    const std::string skin = getSkinFolder();
    const fs::path path = key.front() == '/' ? fs::path(name) : fs::path(skin + getBitmapFolderPrefix() + name);
    // Without a skin folder a relative name would be looked up in the process's working directory.
    if (key.front() != '/' && skin.empty())
        return nullptr;
    std::error_code error;
    // Links and ".." are resolved before the folder test, so the test and the read below use the
    // file's real place. A name such as "../a.png" that leads out of the allowed folders gives
    // null.
    const fs::path canonical = fs::canonical(path, error);
    if (error)
        return nullptr;
    const auto& folders = settings().bitmapFolders;
    if (std::none_of(folders.begin(), folders.end(),
                     [&](const fs::path& folder) { return isInside(canonical, folder); }))
        return nullptr;
    std::string bytes;
    if (!fs::is_regular_file(canonical, error) || !readBytes(canonical, bytes))
        return nullptr;
    cached = decodedBitmap(bytes.data(), bytes.size());
    return cached;
}

} // namespace Tamber
