/*
 * Turns normalised positions, note numbers and file references into the texts that modules show,
 * and positions into pan gains. No function changes shared state. The three rate functions read a
 * row of one constant table through a common lookup, so label, factor and period factor agree for
 * the same x.
 */
#include "engine/modules/base/ModuleDisplay.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "framework/display/ValueTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace Znt::ModuleDisplay {

namespace {

struct RateMultiplier
{
    const char* label;
    float factor;
    float periodFactor;
};

// The row order gives x its meaning: row 4, x1, sits at 0.5. The 8 in rateMultiplierAt is the last
// index and has to follow a change of length.
constexpr std::array<RateMultiplier, 9> rateMultipliers{{
    {"/16", 0.0625f, 16.0f},
    {"/8", 0.125f, 8.0f},
    {"/4", 0.25f, 4.0f},
    {"/2", 0.5f, 2.0f},
    {"x1", 1.0f, 1.0f},
    {"x2", 2.0f, 0.5f},
    {"x4", 4.0f, 0.25f},
    {"x8", 8.0f, 0.125f},
    {"x16", 16.0f, 0.0625f},
}};

constexpr std::array<const char*, 12> noteNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Values outside 0..1 (and NaN) stay inside the table.
const RateMultiplier& rateMultiplierAt(float x) noexcept
{
    // Rounds to the nearest row: 0.5 gives 4.5, so row 4, and 0.0625 gives 1, so row 1. The
    // negated test below also catches NaN.
    const float scaled = 8.0f * x + 0.5f;
    if (!(scaled > 0.0f))
        return rateMultipliers.front();
    // Capped before the cast, because converting a float too large for the integer type is
    // undefined.
    const auto index = static_cast<std::size_t>(std::min(scaled, 8.0f));
    return rateMultipliers[std::min<std::size_t>(index, rateMultipliers.size() - 1)];
}

// A numbering prefix of a file or folder name: digits followed by "-".
std::string withoutNumbering(const std::string& component)
{
    // 01-Bass becomes Bass; 808 Kick has no dash right after its digits and stays whole.
    std::size_t i = 0;
    while (i < component.size() && std::isdigit(static_cast<unsigned char>(component[i])))
        ++i;
    if (i > 0 && i < component.size() && component[i] == '-')
        return component.substr(i + 1);
    return component;
}

} // namespace

std::string rateMultiplierLabel(float x)
{
    return rateMultiplierAt(x).label;
}

float rateMultiplierFactor(float x) noexcept
{
    return rateMultiplierAt(x).factor;
}

float rateMultiplierPeriodFactor(float x) noexcept
{
    return rateMultiplierAt(x).periodFactor;
}

std::string noteName(int note, int octaveOffset)
{
    // Keeps the remainder positive for negative notes: -1 gives 11, a B, in octave -1 before the
    // offset.
    const int name = ((note % 12) + 12) % 12;
    const int octave = (note - name) / 12;
    return fmt::format("{}{}", noteNames[static_cast<std::size_t>(name)], octave + octaveOffset);
}

std::string getFileDisplayName(const std::string& path)
{
    std::filesystem::path reference(path);
    reference.replace_extension();
    std::filesystem::path shown;
    for (const std::filesystem::path& component : reference)
    {
        // A root component restarts the text, as when joining paths.
        if (component == "/")
            shown = component;
        else
            shown /= withoutNumbering(component.string());
    }
    return shown.generic_string();
}

std::string getBalanceDisplay(float x)
{
    return Tamber::formatBalance(x);
}

float quarterSine(float t) noexcept
{
    return Tamber::Dsp::foldQuarterWave(&Tamber::Dsp::quarterSinePolynomial, t);
}

void panGains(float x, float compensation, float& left, float& right) noexcept
{
    // At x = 0.5 both gains are about 0.707 times compensation.
    left = compensation * quarterSine(1.0f - x);
    right = compensation * quarterSine(x);
}

void linearPanGains(float x, float compensation, float& left, float& right) noexcept
{
    // At x = 0.5 both factors are 0.5. x is not clamped: 1.2 gives a left factor of -0.2.
    left = compensation * (1.0f - x);
    right = compensation * x;
}

} // namespace Znt::ModuleDisplay
