/*
 * Implements the linear mapping between a 0..1 position and a min..max range, together with its
 * printing and parsing, and a few variants built on it. Text output calls the virtual
 * normalisedToValue, so a derived curve shows up in the text without further work. Parsing ends in
 * a linear division, so a type that bends the curve must override textToNormalised as well. The
 * pan type reuses the inherited format and max for its letters and scale; the percent and
 * cut/boost types add just their ranges and type codes.
 */
#include "dsplib/core/kxParameterTypeFloat.h"

#include <cmath>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

kxParameterTypeFloat::kxParameterTypeFloat(const char* format_, const char* unit_, float min_, float max_)
    : kxParameterType(format_, unit_, 0, 0), min(min_), max(max_)
{
}

void kxParameterTypeFloat::valueToText(float value, char* text, std::size_t size) const
{
    // The value is passed as a double, so format needs a floating-point conversion such as "%.1f".
    kxFormat(text, size, format, static_cast<double>(normalisedToValue(value)));
    // Rounding can leave a bare minus: -0.04 under "%.1f" prints "-0.0".
    if (min < 0.0f)
        removeSignOfZero(text);
}

float kxParameterTypeFloat::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    // Clamping comes before the division, which keeps the result in 0..1. For -40..0, "-10" gives
    // 30 / 40 = 0.75 and "5" is held at 0 dB, position 1.
    v = limit(v, min, max);
    // An empty range would divide by zero below, so it maps to position 0.
    if (max == min)
        return 0.0f;
    return (v - min) / (max - min);
}

float kxParameterTypeFloat::normalisedToValue(float value) const
{
    return min + (max - min) * value;
}

std::int32_t kxParameterTypeFloat::getTypeCode() const
{
    return kxCodeFloat;
}

float kxParameterTypeFloat::valueToNormalised(float v) const
{
    // Callers need max to differ from min, as this division has no check for it.
    return (v - min) / (max - min);
}

kxParameterTypePan::kxParameterTypePan(const char* letters, float scale)
    : kxParameterTypeFloat(letters, nullptr, 0.0f, scale)
{
}

char kxParameterTypePan::letter(int which) const
{
    // A shorter letter text must not be read past its end.
    for (int i = 0; i <= which; ++i)
        if (!format || format[i] == '\0')
            return '?';
    return format[which];
}

void kxParameterTypePan::valueToText(float value, char* text, std::size_t size) const
{
    // Adding 0.5 before truncating rounds to the nearest step. With a scale of 200, position 0.25
    // gives 50 and shows "L 50", while anything closer than 0.0025 to the centre gives 0 and shows
    // the centre letter.
    const std::int32_t amount = truncate(static_cast<double>(std::fabs(value - 0.5f) * max + 0.5f));
    if (amount == 0)
    {
        const char centre[2] = {letter(1), '\0'};
        kxFormat(text, size, "<%.1s>", centre);
        return;
    }
    const char side[2] = {letter(value <= 0.5f ? 0 : 2), '\0'};
    kxFormat(text, size, "%.1s %d", side, amount);
}

float kxParameterTypePan::textToNormalised(const char* text, float current) const
{
    (void)current;
    const char* p = text ? text : "";
    while (kxIsSpace(*p))
        ++p;
    const char side = *p;
    float amount = 0.0f;
    // The first character is the side; the number follows it. An empty text has no
    // character after its end to read.
    if (side != '\0')
        scanNumber(p + 1, &amount);
    amount = limit(amount, 0.0f, max * 0.5f);
    // The amount is first placed on the right half and mirrored below for the left: "L 50" at
    // scale 200 gives 0.75, then 1 - 0.75 = 0.25. A scale of 0 yields the centre instead of a
    // division by zero.
    const float t = max != 0.0f ? amount / max + 0.5f : 0.5f;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (side == '-' || (side != '\0' && lower(side) == lower(letter(0))))
        return 1.0f - t;
    return t;
}

std::int32_t kxParameterTypePan::getTypeCode() const
{
    return kxCodePan;
}

kxParameterTypePercent::kxParameterTypePercent(const char* format_, const char* unit_, float min_, float max_)
    : kxParameterTypeFloat(format_, unit_, min_, max_)
{
}

std::int32_t kxParameterTypePercent::getTypeCode() const
{
    return kxCodePercent;
}

const kxParameterTypePercent& kxParameterTypePercent::shared()
{
    // Built on the first call, and only once even if several threads arrive together, so it can be
    // used while other static objects are still being initialised.
    static const kxParameterTypePercent instance;
    return instance;
}

kxParameterTypeBiPercent::kxParameterTypeBiPercent(const char* format_, const char* unit_, float min_, float max_)
    : kxParameterTypeFloat(format_, unit_, min_, max_)
{
}

std::int32_t kxParameterTypeBiPercent::getTypeCode() const
{
    return kxCodeBiPercent;
}

const kxParameterTypeBiPercent& kxParameterTypeBiPercent::shared()
{
    static const kxParameterTypeBiPercent instance;
    return instance;
}

// The range is symmetric, so position 0.5 is 0 dB; with a range of 12, position 0.75 is +6 dB.
kxParameterTypeCutBoost::kxParameterTypeCutBoost(float range, const char* format_, const char* unit_)
    : kxParameterTypeFloat(format_, unit_, -range, range)
{
}

std::int32_t kxParameterTypeCutBoost::getTypeCode() const
{
    return kxCodeCutBoost;
}

} // namespace Fenn::Q7M
