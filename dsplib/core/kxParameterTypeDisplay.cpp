/*
 * Gives several parameter kinds their own text, and in some cases their own curve, over a
 * normalised position that runs from 0 to 1. Output goes from the position through a curve or a
 * direct formula into kxFormat; typed text goes the other way, through a scan, the inverse formula
 * and a limit. A curve and its inverse have to be changed together, or a typed value lands on a
 * position that shows something else. Objects hold only what their constructor set, and these
 * methods change none of it.
 */
#include "dsplib/core/kxParameterTypeDisplay.h"

#include <cmath>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

namespace {
constexpr float kRatios[11] = {1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f, 24.0f, 32.0f};
} // namespace

// --- LfoRate

kxParameterTypeLfoRate::kxParameterTypeLfoRate(const char* unit_, float min_, float max_)
    : kxParameterTypeFloat("%.2f", unit_, min_, max_), lowSlope(2.0f * (1.0f - min_)),
      highCurve(8.0f * (max_ - (2.0f - min_)))
{
}

float kxParameterTypeLfoRate::normalisedToValue(float x) const
{
    const float y = x - 0.5f;
    float k = lowSlope;
    if (y >= 0.0f)
        k += highCurve * y * y;
    return 1.0f + y * k;
}

void kxParameterTypeLfoRate::valueToText(float x, char* text, std::size_t size) const
{
    const float v = normalisedToValue(x);
    // The limit is 9.95 because from there on one decimal rounds to "10.0" or more; 9.94 still
    // shows both decimals.
    kxFormat(text, size, v < 9.95f ? "%.2f" : "%.1f", static_cast<double>(v));
}

float kxParameterTypeLfoRate::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    if (v < 1.0f)
    {
        // Inverse of the straight lower half: with lowSlope 1.98, a typed 0.505 gives -0.495 /
        // 1.98 + 0.5 = 0.25.
        const float x = (v - 1.0f) / lowSlope + 0.5f;
        return x > 0.0f ? x : 0.0f;
    }
    if (v > max)
        return 1.0f;
    // Solve highCurve y³ + lowSlope y + 1 = v for the upper half.
    float y = 0.25f;
    // Newton's method with a fixed four steps, so the cost does not depend on the input. It starts
    // in the middle of the upper half, where y runs from 0 to 0.5.
    for (int i = 0; i < 4; ++i)
    {
        const float f = highCurve * y * y * y + lowSlope * y + 1.0f - v;
        const float slopeAtY = 3.0f * highCurve * y * y + lowSlope;
        y -= f / slopeAtY;
    }
    return y + 0.5f;
}

// --- LFORateMod

kxParameterTypeLFORateMod::kxParameterTypeLFORateMod(bool freeMode_)
    : kxParameterTypeFloat("%.2f", nullptr, 0.0f, 1.0f), freeMode(freeMode_)
{
}

// The factor 20.9 lets x = 1 reach step 20 without passing it; 0.5 gives 10.45 and so step 10, the
// ratio 1.
std::int32_t kxParameterTypeLFORateMod::ratioStep(float x) const
{
    // Held inside the 21 steps: a value outside 0..1 must not index past the ratios.
    const std::int32_t i = truncate(static_cast<double>(x * 20.9f));
    return i < 0 ? 0 : (i > 20 ? 20 : i);
}

float kxParameterTypeLFORateMod::normalisedToValue(float x) const
{
    if (freeMode)
        return std::exp2(5.0f * (2.0f * (x - 0.5f)));
    const std::int32_t i = ratioStep(x);
    // The table holds only ratios from 1 upwards, and steps below 10 take the reciprocal of the
    // mirrored entry: step 4 reads kRatios[6] and gives 1 / 8.
    return i >= 10 ? kRatios[i - 10] : 1.0f / kRatios[10 - i];
}

void kxParameterTypeLFORateMod::valueToText(float x, char* text, std::size_t size) const
{
    if (freeMode)
    {
        kxFormat(text, size, "%.2f %%", static_cast<double>(100.0f * normalisedToValue(x)));
        return;
    }
    const std::int32_t i = ratioStep(x);
    const float ratio = i >= 10 ? kRatios[i - 10] : kRatios[10 - i];
    const double rounded = std::round(100.0 * static_cast<double>(ratio)) / 100.0;
    kxFormat(text, size, i >= 10 ? "%.0f / 1" : "1 / %.0f", rounded);
}

float kxParameterTypeLFORateMod::textToNormalised(const char* text, float current) const
{
    // Linear over 0..1 from the current normalised value, not from the curved plain value.
    float v = current;
    scanNumber(text, &v);
    return limit(v, 0.0f, 1.0f);
}

// --- ValveLFOFade

kxParameterTypeValveLFOFade::kxParameterTypeValveLFOFade() : kxParameterTypeFloat("%.2f", nullptr, 0.0f, 1.0f) {}

// The two sides follow different laws. Above the centre the time is linear, 40 × (x - 0.5), so
// 0.75 shows 10 s; below it is 80 × x², so 0.25 shows 5 s. Only the text is special here: plain
// value and parsing stay those of the linear base.
void kxParameterTypeValveLFOFade::valueToText(float x, char* text, std::size_t size) const
{
    if (x > 0.505f)
        kxFormat(text, size, "%.2fs fadein", static_cast<double>((x - 0.5f) * 2.0f * 20.0f));
    else if (x < 0.495f)
        kxFormat(text, size, "%.2fs fadeout", static_cast<double>(4.0f * x * x * 10.0f * 2.0f));
    else
        kxCopyTextInto(text, size, "No Fade");
}

// --- StyleMix

kxParameterTypeStyleMix::kxParameterTypeStyleMix(const char* nameA_, const char* nameB_)
    : kxParameterTypeFloat("%.2f", nullptr, 0.0f, 100.0f), nameA(nameA_), nameB(nameB_)
{
}

void kxParameterTypeStyleMix::valueToText(float x, char* text, std::size_t size) const
{
    // A null name prints as nothing, since "%s" must not be given a null pointer.
    const char* a = nameA ? nameA : "";
    const char* b = nameB ? nameB : "";
    if (x < 0.5f)
        kxFormat(text, size, "%s:100%% %s:%.0f%%", a, b, static_cast<double>(200.0f * x));
    else
        kxFormat(text, size, "%s:%.0f%% %s:100%%", a, static_cast<double>(100.0f - 200.0f * (x - 0.5f)), b);
}

// --- Q

kxParameterTypeQ::kxParameterTypeQ() : kxParameterTypeFloat("%.2f", nullptr, 0.5f, 10.0f) {}

float kxParameterTypeQ::quality(float x) noexcept
{
    // The divisor falls from 2 at x = 0 to 0.1 at x = 1 and reaches zero just above 1.05, so x has
    // to stay within 0..1.
    return 1.0f / (2.0f - 1.9f * x);
}

float kxParameterTypeQ::normalisedToValue(float x) const
{
    return quality(x);
}

void kxParameterTypeQ::valueToText(float x, char* text, std::size_t size) const
{
    kxFormat(text, size, format, static_cast<double>(quality(x)));
}

float kxParameterTypeQ::textToNormalised(const char* text, float current) const
{
    float v = quality(current);
    scanNumber(text, &v);
    // Both limits are tested before the division, so a typed 0 returns here and never becomes a
    // divisor. Within them, 1 gives (2 - 1) / 1.9 = 0.526.
    if (v < min)
        return 0.0f;
    if (v > max)
        return 1.0f;
    return (2.0f - 1.0f / v) / 1.9f;
}

// --- DelayRatio

kxParameterTypeDelayRatio::kxParameterTypeDelayRatio() : kxParameterTypeFloat("%.2f", nullptr, 0.0f, 100.0f) {}

void kxParameterTypeDelayRatio::valueToText(float x, char* text, std::size_t size) const
{
    if (x > 0.5f)
        kxFormat(text, size, "100:%.0f", static_cast<double>(150.0f - 100.0f * x));
    else
        kxFormat(text, size, "%.0f:100", static_cast<double>(100.0f * x + 50.0f));
}

float kxParameterTypeDelayRatio::textToNormalised(const char* text, float current) const
{
    // Both sides start at 100, so a lone "80" is read as "80:100" and gives 0.3.
    float a = 100.0f;
    float b = 100.0f;
    // "%f:%f": the second number is read only right after a ":".
    const char* p = kxScanFloat(text, &a);
    if (!p || std::isnan(a))
        return current;
    if (*p == ':')
        kxScanFloat(p + 1, &b);
    float x;
    // The larger side is the divisor and must exceed 0.1, which keeps zero out of the division.
    // "100:75" gives 1.5 - 0.75 = 0.75, and "75:100" gives 0.75 - 0.5 = 0.25.
    if (a > 0.1f && a >= b)
        x = 1.5f - b / a;
    else if (a < b && b > 0.1f)
        x = a / b - 0.5f;
    else
        x = a;
    return limit(x, 0.0f, 1.0f);
}

} // namespace Fenn::Q7M
