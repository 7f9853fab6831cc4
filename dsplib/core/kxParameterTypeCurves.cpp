/*
 * Implements the curved parameter mappings: each type turns a normalised position into a plain
 * value and inverts that curve for typed text. Many textToNormalised methods load the value at
 * current, let scanNumber overwrite it, then clamp and invert, so unreadable text leads back to
 * about the present position; Exp parses text itself and VariableExp answers 0. Number and unit
 * come from separate calls that must choose the same scaling.
 */
#include "dsplib/core/kxParameterTypeCurves.h"

#include <cmath>
#include <cstring>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

namespace {

// SI prefixes by position; 4 is none.
constexpr const char* kPrefixes[9] = {"p", "n", "u", "m", "", "k", "M", "G", "T"};

// Brings v into 1 .. 999.5 by steps of 1000 within the prefix range. Bounded so that
// a value of 0, below 0 or infinite cannot scale forever.
float scaleToPrefix(float v, int* position)
{
    // The limits follow three-digit rounding: 999.6 would print as "1000", so it becomes 0.9996
    // one prefix up and prints as "1.00". 4700 ends as 4.7 at position 5, "k"; 0 stops at position
    // 0.
    int p = 4;
    while (v < 0.9995f && p > 0)
    {
        v *= 1000.0f;
        --p;
    }
    while (v > 999.5f && p < 8)
    {
        v *= 0.001f;
        ++p;
    }
    *position = p;
    return v;
}

// Shows three significant digits for 1 to 999. The limits sit where rounding would add a digit:
// 9.996 would read "10.00" with two decimals, so it takes one and reads "10.0".
void formatMagnitude(char* text, std::size_t size, float v)
{
    const char* format = v < 9.995f ? "%.2f" : (v < 99.95f ? "%.1f" : "%.0f");
    kxFormat(text, size, format, static_cast<double>(v));
}

/** A typed dB value as the normalised gain: 0 below min (off), 10^((v - max) * perDecibel)
    with v clamped to max. */
float gainOfTypedDecibels(float v, float min, float max, float perDecibel)
{
    if (v < min)
        return 0.0f;
    if (v > max)
        v = max;
    return std::pow(10.0f, (v - max) * perDecibel);
}

} // namespace

// --- Squared

kxParameterTypeSquared::kxParameterTypeSquared(const char* format_, const char* unit_, float min_, float max_)
    : kxParameterTypeFloat(format_, unit_, min_, max_)
{
}

float kxParameterTypeSquared::normalisedToValue(float x) const
{
    return min + (max - min) * x * x;
}

// Inverts the square: with range 0..100, a typed 25 gives sqrt(0.25) = 0.5. Clamping first keeps
// negative numbers out of sqrt.
float kxParameterTypeSquared::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    v = limit(v, min, max);
    if (max == min)
        return 0.0f;
    return std::sqrt((v - min) / (max - min));
}

std::int32_t kxParameterTypeSquared::getTypeCode() const
{
    return kxCodeSquared;
}

float kxParameterTypeSquared::valueToNormalised(float v) const
{
    const float t = (v - min) / (max - min);
    // Sends values at or below min, and the NaN of 0 / 0, to 0.
    return t > 0.0f ? std::sqrt(t) : 0.0f;
}

// --- BiSquared

kxParameterTypeBiSquared::kxParameterTypeBiSquared(const char* format_, const char* unit_, float min_, float max_)
    : kxParameterTypeFloat(format_, unit_, min_, max_)
{
}

// Squares the distance from the centre and restores the sign that squaring loses: with max 10,
// 0.25 gives y = -0.5 and so -2.5. min plays no part.
float kxParameterTypeBiSquared::normalisedToValue(float x) const
{
    const float y = 2.0f * x - 1.0f;
    const float v = y * y * max;
    return y < 0.0f ? -v : v;
}

// Inverts the magnitude, then puts the sign back: -2.5 with max 10 gives 0.25, then 0.5, then
// -0.5, and so 0.25. A max of 0 answers the centre, 0.5.
float kxParameterTypeBiSquared::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    const float t = max != 0.0f ? std::fabs(v) / max : 0.0f;
    float s = t > 1.0f ? 1.0f : std::sqrt(t);
    if (v < 0.0f)
        s = -s;
    return 0.5f * s + 0.5f;
}

std::int32_t kxParameterTypeBiSquared::getTypeCode() const
{
    return kxCodeBiSquared;
}

// --- Power

kxParameterTypePower::kxParameterTypePower(const char* format_, const char* unit_, float min_, float max_,
                                           float exponent_)
    : kxParameterTypeFloat(format_, unit_, min_, max_), exponent(exponent_)
{
}

float kxParameterTypePower::normalisedToValue(float x) const
{
    return min + (max - min) * std::pow(x, exponent);
}

float kxParameterTypePower::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    // pow of a negative base with a fractional exponent is NaN, so the clamp must come first.
    // Range 0..8 with exponent 3 turns a typed 1 into (1 / 8)^(1 / 3) = 0.5.
    v = limit(v, min, max);
    if (max == min)
        return 0.0f;
    return std::pow((v - min) / (max - min), 1.0f / exponent);
}

std::int32_t kxParameterTypePower::getTypeCode() const
{
    return kxCodePower;
}

// --- Pot

kxParameterTypePot::kxParameterTypePot(std::int32_t base_, std::int32_t minExponent, std::int32_t maxExponent,
                                       const char* unit_, const char* format_)
    : kxParameterTypeFloat(format_, unit_, static_cast<float>(minExponent), static_cast<float>(maxExponent)),
      base(base_), logBase(std::log(static_cast<float>(base_)))
{
}

// min and max hold exponents here, not values. The exponent is cut to a whole number: base 2 with
// exponents 0..4 at 0.6 gives 2.4, cut to 2, and so 4.
float kxParameterTypePot::normalisedToValue(float x) const
{
    const std::int32_t e = truncate(static_cast<double>(min + (max - min) * x));
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(e)));
}

float kxParameterTypePot::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    return valueToNormalised(v);
}

std::int32_t kxParameterTypePot::getTypeCode() const
{
    return kxCodePot;
}

// Does not snap to a whole exponent: with base 2 and exponents 0..4, 6 gives 2.585 / 4 = 0.646,
// which normalisedToValue reads back as 4. At 0 or below the log is minus infinity or NaN, and
// limit turns both into min.
float kxParameterTypePot::valueToNormalised(float v) const
{
    if (max == min)
        return 0.0f;
    const float e = limit(std::log(v) / logBase, min, max);
    return (e - min) / (max - min);
}

// --- Exp

kxParameterTypeExp::kxParameterTypeExp(const char* unit_, const char* format_, float min_, float max_)
    : kxParameterTypeFloat(format_, unit_, min_, max_), logRatio(std::log(max_ / min_))
{
}

// Equal steps in x multiply the value by equal factors: 20..20000 at 0.5 gives about 632. The
// curve expects 0 < min < max.
float kxParameterTypeExp::normalisedToValue(float x) const
{
    return min * std::exp(x * logRatio);
}

float kxParameterTypeExp::valueToNormalised(float v) const
{
    if (v >= 0.0f && min > 0.0f && logRatio > 0.0f)
        return std::log(v / min) / logRatio;
    return 0.0f;
}

void kxParameterTypeExp::valueToText(float x, char* text, std::size_t size) const
{
    float v = normalisedToValue(x);
    if (format)
    {
        kxFormat(text, size, format, static_cast<double>(v));
        return;
    }
    int position = 4;
    v = scaleToPrefix(v, &position);
    formatMagnitude(text, size, v);
}

void kxParameterTypeExp::getUnitText(float x, char* text, std::size_t size) const
{
    if (format)
    {
        kxCopyTextInto(text, size, unit);
        return;
    }
    // Repeats the scaling of valueToText so the prefix belongs to the printed number: 4700 with
    // unit "Hz" shows "4.70" there and "kHz" here.
    int position = 4;
    scaleToPrefix(normalisedToValue(x), &position);
    kxFormat(text, size, "%s%s", kPrefixes[position], unit ? unit : "");
}

// Reads character by character, independent of the locale. "4k7" gives 4, then exponent 3 and
// fraction mode, then 4.7, and finally 4700; in "1.5 kHz" the blank, H and z are skipped.
float kxParameterTypeExp::textToNormalised(const char* text, float current) const
{
    if (!text || *text == '\0')
        return current;
    double number = 0.0;
    double weight = 0.1;
    bool fraction = false;
    int exponent = 0;
    for (const char* p = text; *p; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
        {
            if (!fraction)
            {
                number = number * 10.0 + (c - '0');
            }
            else
            {
                number += (c - '0') * weight;
                weight /= 10.0;
            }
            continue;
        }
        int e = 0;
        switch (c)
        {
        case '.':
        // This continue moves the for loop to the next character, past the exponent step that the
        // prefix cases reach through break.
        case ',': fraction = true; continue;
        case 'k': e = 3; break;
        case 'M': e = 6; break;
        case 'G': e = 9; break;
        case 'T': e = 12; break;
        case 'm': e = -3; break;
        case 'u': e = -6; break;
        case 'n': e = -9; break;
        case 'p': e = -12; break;
        default: continue; // blanks, control characters, signs and the rest are ignored
        }
        // A prefix letter is also the decimal mark: "4k7" is 4.7 k.
        exponent += e;
        fraction = true;
    }
    for (int e = exponent; e >= 3; e -= 3)
        number *= 1000.0;
    for (int e = exponent; e <= -3; e += 3)
        number *= 0.001;
    // Zero has no place on a logarithmic scale, and a text without digits also ends here.
    if (!(number > 0.0))
        return current;

    // The cap lies just under the largest float, so narrowing stays in range however many digits
    // were typed.
    float n = static_cast<float>(std::fmin(number, 3.0e38));
    // A number below the range is tried as thousands: with 20..20000, a typed 2 becomes 2000,
    // while 0.01 gives 10, still too low, and ends at min.
    if (n < min)
    {
        const float up = n * 1000.0f;
        n = (up >= min && up <= max) ? up : min;
    }
    else if (n > max)
    {
        // The reverse guess: with 20..20000, 50000 becomes 50. A quotient below min gives max, and
        // one still above max is held there.
        const float down = n * 0.001f;
        n = down < min ? max : std::fmin(down, max);
    }
    return std::log(n / min) / logRatio;
}

std::int32_t kxParameterTypeExp::getTypeCode() const
{
    return kxCodeExp;
}

// --- VariableExp

kxParameterTypeVariableExp::kxParameterTypeVariableExp(const char* unit_, const char* format_, float min_, float max_,
                                                       float curvature_)
    : kxParameterTypeFloat(format_ ? format_ : "%.2f", unit_, min_, max_)
{
    setCurvature(curvature_);
}

// Chooses scale so that x = 1 lands on max: range 0..100 with curvature 2 gives 100 / (e^2 - 1) =
// 15.65, and x = 0.5 yields 26.9. Curvature 0 would divide by zero, so the linear term takes over.
// At most one of scale and linear is non-zero, and textToNormalised relies on that.
void kxParameterTypeVariableExp::setCurvature(float c)
{
    const float range = max - min;
    if (c != 0.0f)
    {
        scale = range / (std::exp(c) - 1.0f);
        linear = 0.0f;
    }
    else
    {
        scale = 0.0f;
        linear = range;
    }
    curvature = c;
}

float kxParameterTypeVariableExp::normalisedToValue(float x) const
{
    return min + scale * (std::exp(curvature * x) - 1.0f) + linear * x;
}

void kxParameterTypeVariableExp::valueToText(float x, char* text, std::size_t size) const
{
    kxFormat(text, size, format, static_cast<double>(normalisedToValue(x)));
}

float kxParameterTypeVariableExp::textToNormalised(const char* text, float) const
{
    float number = 0.0f;
    if (!scanNumber(text, &number))
        return 0.0f;
    const float d = number - min;
    float result = 0.0f;
    // An empty range leaves both scale and linear at 0, and the answer is then 0.
    if (scale == 0.0f)
    {
        result = linear != 0.0f ? d / linear : 0.0f;
    }
    else
    {
        // For 26.9 with range 0..100 and curvature 2, y is about e, its log is 1, and 1 / 2 gives
        // 0.5.
        const float y = d / scale + 1.0f;
        result = y > 0.0f ? exponentPositionToNormalised(std::log(y) / curvature) : 0.0f;
    }
    return limit(result, 0.0f, 1.0f);
}

std::int32_t kxParameterTypeVariableExp::getTypeCode() const
{
    return kxCodeExp;
}

// --- VariableExpPower

kxParameterTypeVariableExpPower::kxParameterTypeVariableExpPower(const char* unit_, const char* format_, float min_,
                                                                 float max_, float curvature_, float power_)
    : kxParameterTypeVariableExp(unit_, format_, min_, max_, curvature_), power(power_), invPower(1.0f / power_)
{
}

// The power bends x only inside the exponential term, so it has no effect at curvature 0. With
// range 0..100, curvature 2 and power 2, x = 0.5 becomes 0.25 and yields about 10.15.
float kxParameterTypeVariableExpPower::normalisedToValue(float x) const
{
    return min + scale * (std::exp(curvature * std::pow(x, power)) - 1.0f) + linear * x;
}

// --- Sec

kxParameterTypeSec::kxParameterTypeSec(float min_, float max_)
    : kxParameterTypeFloat(nullptr, nullptr, min_, max_), logRatio(0.0f), slope(0.0f)
{
    // A positive min leaves slope at 0, which switches off the linear piece in both directions.
    if (min_ > 0.0f)
    {
        logRatio = std::log(max_ / min_);
    }
    else
    {
        // Zero start: linear from 0 to max / 1000 at x = 0.02, exponential from there.
        min = max_ * 0.0008685113f;
        // The constants make the pieces meet: slope * 0.02 is max / 1000, min * exp(0.02 *
        // logRatio) is about the same, and x = 1 gives max. min is now the curve's factor; the
        // lowest value is 0.
        slope = 0.05f * max_;
        logRatio = 7.04873f;
    }
}

float kxParameterTypeSec::normalisedToValue(float x) const
{
    if (x < 0.02f && slope > 0.0f)
        return slope * x;
    return min * std::exp(x * logRatio);
}

void kxParameterTypeSec::valueToText(float x, char* text, std::size_t size) const
{
    float v = normalisedToValue(x);
    if (format)
    {
        kxFormat(text, size, format, static_cast<double>(v));
        return;
    }
    // getUnitText tests the same limit, so change both together. At 0.995 the two-decimal text
    // already rounds to "1.00".
    if (v < 0.995f)
    {
        kxFormat(text, size, "%.0f", static_cast<double>(v * 1000.0f));
        return;
    }
    for (int i = 0; i < 4 && v > 999.5f; ++i)
        v *= 0.001f;
    formatMagnitude(text, size, v);
}

void kxParameterTypeSec::getUnitText(float x, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, normalisedToValue(x) < 0.995f ? "ms" : "s");
}

float kxParameterTypeSec::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    // An m anywhere in the text marks milliseconds: "5 ms" becomes 0.005, while a bare 5 means
    // seconds.
    if (text && std::strchr(text, 'm'))
        v *= 0.001f;
    if (!(v > 0.0f))
        return 0.0f;
    // This is x = 0.02 expressed as a value. For a zero start with max 10, slope is 0.5 and the
    // limit 0.01, so 0.005 gives 0.005 / 0.5 = 0.01. With slope 0 the test fails, as v is positive
    // here.
    if (v < 0.02f * slope)
        return v / slope;
    v = limit(v, min, max);
    return std::log(v / min) / logRatio;
}

std::int32_t kxParameterTypeSec::getTypeCode() const
{
    return kxCodeSec;
}

// --- dB

kxParameterTypedB::kxParameterTypedB(const char* format_, const char* unit_, float min_, float max_,
                                     const char* offText_)
    : kxParameterTypeFloat(format_, unit_, min_, max_), offText(offText_)
{
    flag = false;
}

// Squaring x makes a factor of ten worth 40 dB: 0.5 lies about 12 dB below max. Tiny, zero and
// negative x skip the logarithm and give -200.
float kxParameterTypedB::normalisedToValue(float x) const
{
    if (static_cast<double>(x) < 1e-20)
        return -200.0f;
    return 20.0f * std::log10(x * x) + max;
}

void kxParameterTypedB::valueToText(float x, char* text, std::size_t size) const
{
    const float v = normalisedToValue(x);
    if (v < min)
    {
        kxCopyTextInto(text, size, offText);
        return;
    }
    kxFormat(text, size, format, static_cast<double>(v));
    removeSignOfZero(text);
}

float kxParameterTypedB::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    // 0.025 is 1 / 40, the inverse of 20 * log10(x * x). With max 0, a typed -40 gives 0.1.
    return gainOfTypedDecibels(v, min, max, 0.025f);
}

std::int32_t kxParameterTypedB::getTypeCode() const
{
    return kxCodedB;
}

float kxParameterTypedB::valueToNormalised(float v) const
{
    if (v < min)
        return 0.0f;
    return std::pow(10.0f, ((v < max ? v : max) - max) * 0.025f);
}

// --- Lin_dB

kxParameterTypeLin_dB::kxParameterTypeLin_dB(const char* format_, const char* unit_, float min_, float max_,
                                             const char* offText_)
    : kxParameterTypedB(format_, unit_, min_, max_, offText_)
{
}

// Without the square a factor of ten is worth 20 dB, so 0.5 lies about 6 dB below max and the
// inverse uses 0.05.
float kxParameterTypeLin_dB::normalisedToValue(float x) const
{
    if (static_cast<double>(x) < 1e-20)
        return -200.0f;
    return 20.0f * std::log10(x) + max;
}

float kxParameterTypeLin_dB::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    return gainOfTypedDecibels(v, min, max, 0.05f);
}

float kxParameterTypeLin_dB::valueToNormalised(float v) const
{
    if (!(v >= min))
        return 0.0f;
    return std::pow(10.0f, ((v < max ? v : max) - max) * 0.05f);
}

// --- CustomMeasurements

kxParameterTypeCustomMeasurements::kxParameterTypeCustomMeasurements(const char* unit_, const char* format_,
                                                                     const kxMeasurement* points_, std::int32_t count_)
    : kxParameterTypeFloat(format_ ? format_ : "%.2f", unit_, count_ > 0 ? points_[0].y : 0.0f,
                           count_ > 0 ? points_[count_ - 1].y : 0.0f),
      points(points_), count(count_ > 0 ? count_ : 0)
{
}

// Interpolates linearly and holds the end values outside the points. The search stops at the first
// point at or beyond x, so points must be sorted by rising x. With (0, 0), (0.5, 10), (1, 100), x
// = 0.75 gives 10 + 90 * 0.25 / 0.5 = 55.
float kxParameterTypeCustomMeasurements::normalisedToValue(float x) const
{
    if (count == 0)
        return 0.0f;
    if (!(x > points[0].x))
        return points[0].y;
    for (std::int32_t j = 1; j < count; ++j)
        if (points[j].x >= x)
        {
            const kxMeasurement& a = points[j - 1];
            const kxMeasurement& b = points[j];
            const float span = b.x - a.x;
            return span > 0.0f ? a.y + (b.y - a.y) * (x - a.x) / span : b.y;
        }
    return points[count - 1].y;
}

float kxParameterTypeCustomMeasurements::textToNormalised(const char* text, float current) const
{
    if (count == 0)
        return current;
    float v = normalisedToValue(current);
    if (!scanNumber(text, &v))
        return current;
    v = limit(v, min, max);
    // The first segment whose y range holds v wins, whether it rises or falls; a flat one answers
    // its start. With (0, 0), (0.5, 10), (1, 100), 55 skips the first segment and gives 0.5 + 0.5
    // * 45 / 90 = 0.75.
    for (std::int32_t j = 1; j < count; ++j)
    {
        const kxMeasurement& a = points[j - 1];
        const kxMeasurement& b = points[j];
        if ((v >= a.y && v <= b.y) || (v <= a.y && v >= b.y))
            return b.y != a.y ? limit(a.x + (b.x - a.x) * (v - a.y) / (b.y - a.y), 0.0f, 1.0f) : a.x;
    }
    // Reached when no segment holds v, as with a single point.
    return current;
}

} // namespace Fenn::Q7M
