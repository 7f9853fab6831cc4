/*
 * Reads a drum model from two text files: a preset of parameter values and a map that ties macros
 * to parameters. load clears the old content, fetches each file with readText and hands the bytes
 * to readPreset and readMacroMap, which split them with forEachLine and parse each line with a
 * LineScanner. Lines that don't fit are skipped without an error, so a damaged file still yields
 * its usable lines. DrumMacro::valueAt later turns a macro position into a target's value.
 */
#include "dsplib/instruments/drumsynth/DrumModelPreset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/files/Q7File.h"

namespace Fenn::Q7M {

namespace {

/**
    Reads one line the way the C scanf family reads a format: a blank in the format
    skips any blanks, other characters must match, numbers skip leading blanks. Counts
    the fields read; the first mismatch ends the reading.
*/
class LineScanner
{
public:
    // Keeps a pointer into the line, which must outlive the scanner. A null pointer marks failure,
    // and every later call then returns false.
    explicit LineScanner(const char* line) : p(line) {}

    /** Matches literal text (a blank in it skips any blanks); false on a mismatch. */
    bool literal(const char* text) noexcept
    {
        if (p == nullptr)
            return false;
        for (; *text; ++text)
        {
            // A blank also matches no blanks at all, so "Param " accepts "Param5" as well as
            // "Param  5".
            if (kxIsSpace(*text))
            {
                while (kxIsSpace(*p))
                    ++p;
            }
            else if (*p == *text)
            {
                ++p;
            }
            else
            {
                p = nullptr;
                return false;
            }
        }
        return true;
    }

    bool integer(std::int32_t& value) noexcept
    {
        if (p == nullptr)
            return false;
        // Scans into a local so that the caller's default survives a failed read; the parsers
        // below rely on this to spot missing fields.
        std::int32_t v = 0;
        p = kxScanInt(p, &v);
        if (p == nullptr)
            return false;
        value = v;
        ++fields;
        return true;
    }

    bool number(float& value) noexcept
    {
        if (p == nullptr)
            return false;
        float v = 0.0f;
        p = kxScanFloat(p, &v);
        if (p == nullptr)
            return false;
        value = v;
        ++fields;
        return true;
    }

    /** A word up to the next blank, cut to size - 1 characters (the rest is skipped). */
    bool word(char* out, std::size_t size) noexcept
    {
        if (p == nullptr)
            return false;
        while (kxIsSpace(*p))
            ++p;
        if (*p == '\0')
        {
            p = nullptr;
            return false;
        }
        std::size_t n = 0;
        // Runs on to the end of the word even when out is full, leaving the scanner behind the
        // whole word. Size must be at least 1 for the terminator.
        for (; *p && !kxIsSpace(*p); ++p)
            if (n + 1 < size)
                out[n++] = *p;
        out[n] = '\0';
        ++fields;
        return true;
    }

    // Counts numbers and words that were read, not literals.
    std::int32_t fields = 0;

private:
    const char* p;
};

/** Calls perLine with each line of text (terminated, without its line end, cut to maxLineLength). */
template <class PerLine>
void forEachLine(const char* text, std::size_t size, PerLine perLine)
{
    // One buffer serves all lines, so perLine must not keep the pointer.
    char line[DrumModelPreset::maxLineLength + 1];
    std::size_t start = 0;
    std::int32_t number = 0;
    while (start < size)
    {
        std::size_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        // The rest of an overlong line is dropped, not passed on as another line, since start
        // moves past the real line end.
        std::size_t length = std::min(end - start, static_cast<std::size_t>(DrumModelPreset::maxLineLength));
        std::memcpy(line, text + start, length);
        while (length > 0 && line[length - 1] == '\r')
            --length;
        line[length] = '\0';
        perLine(line, number++);
        start = end + 1;
    }
}

/** A normalised value from a file: finite and above -1 (the files' "missing" mark), held to 0..1. */
bool normalised(float v, float& out) noexcept
{
    // On rejection out stays untouched. -0.5 passes and becomes 0, 1.7 becomes 1, while -1 and NaN
    // are refused.
    if (!std::isfinite(v) || !(v > -1.0f))
        return false;
    out = std::clamp(v, 0.0f, 1.0f);
    return true;
}

/** The bytes of a text file, when it opens and is not too large. */
std::unique_ptr<std::uint8_t[]> readText(const char* path, std::int64_t& size)
{
    size = 0;
    std::unique_ptr<Q7File> file = openFile(path, false);
    if (!file)
        return nullptr;
    const std::int64_t bytes = file->getSize();
    if (bytes > DrumModelPreset::maxFileBytes)
    {
        logMessage(kxLogAlways, "DrumSynth: %s is too large to be a model file", path);
        return nullptr;
    }
    if (bytes <= 0)
    {
        // An empty file opens and holds no lines.
        return std::make_unique<std::uint8_t[]>(1);
    }
    size = bytes;
    auto data = readFileBlock(*file, size, 0);
    if (!data)
    {
        logMessage(kxLogAlways, "DrumSynth: %s could not be read", path);
        size = 0;
    }
    return data;
}

} // namespace

// Maps the macro position x, 0..1, to the value of target j. With min 0.2, max 0.8 and x = 0.25,
// Linear gives 0.35, FirstHalf 0.5, SecondHalf 0.2 and Square 0.4625. A max below min reverses the
// direction.
float DrumMacro::valueAt(std::int32_t j, float x) const noexcept
{
    const float lo = min[j];
    const float hi = max[j];
    switch (curve[j])
    {
    case Linear: return lo + (hi - lo) * x;
    case FirstHalf: return x <= 0.5f ? lo + (hi - lo) * 2.0f * x : hi;
    case SecondHalf: return x >= 0.5f ? lo + (hi - lo) * (2.0f * x - 1.0f) : lo;
    case Square: return lo + (hi - lo) * (1.0f - (1.0f - x) * (1.0f - x));
    // Reachable from a file: readMacroMap accepts any curve number from 0 up.
    default: return 0.0f;
    }
}

void DrumModelPreset::clear() noexcept
{
    found = false;
    mapFound = false;
    valueCount = 0;
    assignmentCount = 0;
    for (DrumMacro& m : macros)
        m = DrumMacro();
    pitchParameter = 0;
}

void DrumModelPreset::readPreset(const char* text, std::size_t size) noexcept
{
    forEachLine(text, size, [this](const char* line, std::int32_t) {
        LineScanner scan(line);
        std::int32_t index = -1;
        float value = -1.0f;
        // The chain stops at the first mismatch. A line with an index but no number leaves value
        // at -1, which normalised refuses.
        scan.literal("Param ") && scan.integer(index) && scan.literal(": ") && scan.number(value);
        float v = 0.0f;
        if (scan.fields < 1 || index < 0 || index > numParameters - 1 - presetBase || !normalised(value, v))
            return;
        // Entries keep the file's order, duplicates included; those beyond maxValues are dropped.
        if (valueCount < maxValues)
            values[valueCount++] = {index + presetBase, v};
    });
}

void DrumModelPreset::readMacroMap(const char* text, std::size_t size) noexcept
{
    // Held in 64 bits so that adding a parameter number from the file cannot overflow.
    // "ParamOffset 5" makes it 6, and parameter 10 then means target 16.
    std::int64_t offset = 1;
    forEachLine(text, size, [&](const char* line, std::int32_t number) {
        if (number == 0)
        {
            LineScanner header(line);
            std::int32_t value = 0;
            if (header.literal("ParamOffset ") && header.integer(value))
            {
                offset = static_cast<std::int64_t>(value) + 1;
                return;
            }
        }
        // A first line without the offset header falls through to here and is parsed like any
        // other.
        LineScanner scan(line);
        std::int32_t macro = -1, parameter = -1, curve = -1;
        float lo = -1.0f, hi = -1.0f, defaultValue = -1.0f;
        char name[DrumMacro::nameSize] = {};
        scan.literal("Macro ") && scan.integer(macro) && scan.literal(" Param ") && scan.integer(parameter) &&
            scan.number(lo) && scan.number(hi) && scan.integer(curve) && scan.literal(" Def ") &&
            scan.number(defaultValue) && scan.word(name, sizeof name);
        const std::int64_t target = offset + parameter;
        float minimum = 0.0f, maximum = 0.0f, byDefault = 0.0f;
        // A field that was not read is still -1 and fails its own check, so only the name may be
        // missing. Targets from firstMacroParameter to lastMacroParameter are refused.
        if (scan.fields >= 1 && target >= 0 && target < numParameters &&
            (target < firstMacroParameter || target > lastMacroParameter) && macro >= 0 && macro <= 7 &&
            normalised(lo, minimum) && normalised(hi, maximum) && curve >= 0 && normalised(defaultValue, byDefault) &&
            assignmentCount < maxAssignments)
        {
            DrumMacro& m = macros[macro];
            if (m.count < DrumMacro::maxTargets)
            {
                // The macro is named by its first accepted line; names on later lines are ignored.
                if (m.count == 0)
                    kxCopyTextInto(m.name, sizeof m.name, name);
                m.target[m.count] = static_cast<std::int32_t>(target);
                m.min[m.count] = minimum;
                m.max[m.count] = maximum;
                m.curve[m.count] = curve;
                ++m.count;
            }
            // Recorded even when the macro's target list is full, so the default value of such a
            // line still counts.
            assignments[assignmentCount++] = {macro, byDefault};
        }
        LineScanner pitch(line);
        std::int32_t q = 0;
        // The last valid pitch line wins. Accepted results are at least 1, so the 0 set by clear
        // still means that no line set a pitch parameter.
        if (pitch.literal("Pitch ") && pitch.integer(q) && q > 0 && offset + q >= 1 && offset + q < numParameters)
            pitchParameter = static_cast<std::int32_t>(offset + q);
    });
}

// Opens files and allocates, so it doesn't belong on the audio thread. The map is read only after
// the preset was, and a failed map leaves the preset's values in place with mapFound false.
void DrumModelPreset::load(const char* presetPath, const char* mapPath)
{
    clear();
    std::int64_t size = 0;
    auto preset = readText(presetPath, size);
    if (!preset)
        return;
    found = true;
    readPreset(reinterpret_cast<const char*>(preset.get()), static_cast<std::size_t>(size));
    auto map = readText(mapPath, size);
    if (!map)
        return;
    mapFound = true;
    readMacroMap(reinterpret_cast<const char*>(map.get()), static_cast<std::size_t>(size));
}

} // namespace Fenn::Q7M
