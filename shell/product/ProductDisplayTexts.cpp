/*
 * Turns a host value into the product's own wording for a fixed set of parameter indices, and
 * returns nothing for other indices so that the caller can use the engine's text. The value is
 * first brought into 0 … 1; the index then picks a threshold, a pair of words, a balance text or a
 * table entry.
 */
#include "shell/product/ProductDisplayTexts.h"

#include "framework/display/ValueTexts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace Znt::ProductDisplayTexts {

namespace {

// Ordered from shortest to longest. textOf scales by 51, the last index, so a change in length
// needs a new factor there.
constexpr std::array<const char*, 52> barLengths = {
    "1/16",       "1/8T",       "1/8",        "1/4T",       "1/4",        "1/2T",       "1/2",        "2/3",
    "3/4",        "1 bar",      "1 1/4 bars", "1 1/3 bars", "1 1/2 bars", "1 2/3 bars", "1 3/4 bars", "2 bars",
    "2 1/4 bars", "2 1/3 bars", "2 1/2 bars", "2 2/3 bars", "2 3/4 bars", "3 bars",     "3 1/4 bars", "3 1/3 bars",
    "3 1/2 bars", "3 2/3 bars", "3 3/4 bars", "4 bars",     "4 1/4 bars", "4 1/3 bars", "4 1/2 bars", "4 2/3 bars",
    "4 3/4 bars", "5 bars",     "5 1/4 bars", "5 1/3 bars", "5 1/2 bars", "5 2/3 bars", "5 3/4 bars", "6 bars",
    "6 1/4 bars", "6 1/3 bars", "6 1/2 bars", "6 2/3 bars", "6 3/4 bars", "7 bars",     "7 1/4 bars", "7 1/3 bars",
    "7 1/2 bars", "7 2/3 bars", "7 3/4 bars", "8 bars"};

constexpr std::array<const char*, 26> noteLengths = {
    "1/128", "1/64T", "1/64", "1/32T", "1/32",  "1/16T",      "1/20",       "1/16",  "1/8T",
    "1/8",   "1/4T",  "3/16", "1/4",   "5/16",  "1/2T",       "3/8",        "5/12",  "7/16",
    "1/2",   "5/8",   "3/4",  "7/8",   "1 bar", "1 1/4 bars", "1 1/2 bars", "2 bars"};

// textOf tests these lists before its switch, so an index added here hides a case of the same
// number.
constexpr int onOffIndices[] = {3, 7, 23, 26, 49, 52, 61, 64, 81, 84, 108, 111, 123, 126, 135, 141};
constexpr int barLengthIndices[] = {25, 51, 63, 83, 110, 125, 137, 143};

template <std::size_t N>
bool contains(const int (&indices)[N], int index)
{
    return std::find(std::begin(indices), std::end(indices), index) != std::end(indices);
}

// Host values outside 0 … 1 (or not numbers at all) must not pick an entry past a
// table's end.
float clampedValue(float v)
{
    // std::clamp would hand a NaN back, and converting that to an integer is undefined.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

template <std::size_t N>
const char* entry(const std::array<const char*, N>& table, double position)
{
    const auto index = static_cast<long long>(position);
    return table[static_cast<std::size_t>(std::clamp<long long>(index, 0, static_cast<long long>(N) - 1))];
}

const char* choice(const char* first, const char* second, float v)
{
    // A value of 0.5 already gives the second word: the sum truncates to 1, while 0.49 gives 0.
    return static_cast<int>(v + 0.5f) == 0 ? first : second;
}

} // namespace

std::optional<std::string> textOf(int index, float raw)
{
    const float v = clampedValue(raw);
    if (contains(onOffIndices, index))
        return std::string(v >= 0.5f ? "ON" : "OFF");
    // Runs backwards: 0 gives "8 bars" and 1 gives "1/16". At 0.5 the position is 25.5; with the
    // offset it is 25.9999, floored to entry 25, "3 2/3 bars", so exact halves go down.
    if (contains(barLengthIndices, index))
        // The product is single precision, the rounding offset double precision.
        return std::string(entry(barLengths, std::floor(static_cast<double>((1.0f - v) * 51.0f) + 0.4999)));
    switch (index)
    {
    case 8: return std::string(choice("2 Pole", "4 Pole", v));
    case 27: return std::string(choice("Wave Folder", "Drive Shaper", v));
    case 85: return std::string(choice("Butter Filter", "Driven LP", v));
    case 86: return std::string(choice("Low Pass", "High Pass", v));
    case 112:
    // Runs forwards with the same rounding: 0.5 gives 12.9999, entry 12, "1/4".
    case 113: return std::string(entry(noteLengths, std::floor(static_cast<double>(v * 25.0f) + 0.4999)));
    case 138: return Tamber::formatBalance(v);
    default: return std::nullopt;
    }
}

} // namespace Znt::ProductDisplayTexts
