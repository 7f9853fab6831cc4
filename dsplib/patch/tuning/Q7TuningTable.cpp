#include "dsplib/patch/tuning/Q7TuningTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

namespace {

constexpr float ln2 = 0.6931472f;
constexpr float lowestC = 8.175799f;

/**
    Calls onLine with each line ended by a line feed, as a terminated text (a carriage
    return stays part of it; a line longer than the buffer is cut). A last line
    without its line feed is not read.
*/
template <typename OnLine>
void forEachLine(const std::uint8_t* bytes, std::int32_t size, OnLine&& onLine)
{
    if (bytes == nullptr)
        return;
    char line[512];
    std::int32_t start = 0;
    for (std::int32_t i = 0; i < size; ++i)
    {
        if (bytes[i] != '\n')
            continue;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(i - start), sizeof line - 1);
        std::memcpy(line, bytes + start, n);
        line[n] = '\0';
        if (!onLine(line))
            return;
        start = i + 1;
    }
}

/** The pitch of a Scala degree line in semitones; false when it holds no number or
    the number gives no finite pitch. */
bool scalaPitch(const char* line, float* pitch)
{
    float a = 0.0f;
    const char* behind = kxScanFloat(line, &a);
    if (behind == nullptr)
        return false;
    float result = 0.0f;
    float b = 0.0f;
    if (*behind == '/' && kxScanFloat(behind + 1, &b) != nullptr)
    {
        result = 12.0f * std::log(a / b) / ln2;
    }
    else
    {
        const char* start = line;
        while (kxIsSpace(*start))
            ++start;
        const bool cents = std::memchr(start, '.', static_cast<std::size_t>(behind - start)) != nullptr;
        result = cents ? a * 0.01f : 12.0f * std::log(a) / ln2;
    }
    // A ratio of zero or below, or an endless one, has no pitch: the degree stays 0.
    if (!std::isfinite(result))
        return false;
    *pitch = result;
    return true;
}

} // namespace

Q7TuningTable readScalaFile(const std::uint8_t* bytes, std::int32_t size) noexcept
{
    Q7TuningTable table;
    int stage = 0; // 0: description next, 1: count next, 2: degrees
    std::int32_t degree = 0;
    std::int32_t count = 0;
    forEachLine(bytes, size, [&](const char* line) {
        if (line[0] == '!')
            return true;
        if (stage == 0)
        {
            kxCopyTextInto(table.name, sizeof table.name, line);
            stage = 1;
            return true;
        }
        if (stage == 1)
        {
            kxScanInt(line, &count);
            stage = 2;
            return count > 0;
        }
        ++degree;
        float pitch = 0.0f;
        // Degrees past the table's last entry are not kept.
        if (degree < 128 && scalaPitch(line, &pitch))
            table.offsets[degree] = pitch - static_cast<float>(degree);
        return degree < count;
    });
    table.count = std::clamp(count, 0, 127);
    return table;
}

Q7TuningTable readTunFile(const std::uint8_t* bytes, std::int32_t size) noexcept
{
    Q7TuningTable table;
    enum class Naming
    {
        None,
        Named,
        ShortSeen,
        Final
    } naming = Naming::None;
    float baseOffset = 0.0f;
    std::int32_t highest = 0;
    forEachLine(bytes, size, [&](const char* line) {
        if (std::strncmp(line, "basefreq", 8) == 0)
        {
            const char* p = line + 8;
            float frequency = 0.0f;
            if (*p == '=' && kxScanFloat(p + 1, &frequency) != nullptr)
            {
                const float offset = 12.0f * std::log(frequency / lowestC) / ln2;
                if (std::isfinite(offset))
                    baseOffset = offset;
            }
            return true;
        }
        if (line[0] == ';')
        {
            const bool isShort = std::strlen(line) < 4;
            if (isShort)
            {
                if (naming == Naming::None || naming == Naming::Named)
                    naming = Naming::ShortSeen;
            }
            else if (naming == Naming::None || naming == Naming::ShortSeen)
            {
                char name[127];
                kxCopyTextInto(name, sizeof name, line + 1);
                kxCopyTextInto(table.name, sizeof table.name, name);
                naming = naming == Naming::None ? Naming::Named : Naming::Final;
            }
            return true;
        }
        if (std::strncmp(line, "note", 4) != 0)
            return true;
        std::int32_t note = -1;
        float cents = 0.0f;
        const char* p = kxScanInt(line + 4, &note);
        if (p == nullptr || *p != '=' || kxScanFloat(p + 1, &cents) == nullptr)
            return true;
        const float value = cents * 0.01f - static_cast<float>(note);
        if (note >= 0 && note < 128 && value > -100.0f && value < 100.0f)
        {
            table.offsets[note] = value + baseOffset;
            highest = std::max(highest, note);
        }
        return true;
    });
    if (highest > 0 && highest <= 126)
        for (std::int32_t i = highest; i < 128; ++i)
            table.offsets[i] = table.offsets[i - highest];
    table.count = highest;
    return table;
}

} // namespace Fenn::Q7M
