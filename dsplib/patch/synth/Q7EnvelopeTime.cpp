/*
 * Maps a control position to a time and back, and chooses digits and unit by the size of that
 * time. textToNormalised inverts both pieces of the curve in seconds, so the two must change
 * together.
 */
#include "dsplib/patch/synth/Q7EnvelopeTime.h"

#include <cmath>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

Q7EnvelopeTime::Q7EnvelopeTime(float maxTime) : kxParameterTypeFloat("%.2f", "s", 0.0f, maxTime) {}

float Q7EnvelopeTime::seconds(float x, float maxTime) noexcept
{
    if (x < 0.5f)
        return maxTime * 0.01f * 4.0f * x * x;
    const float y = x - 0.5f;
    // At y = 0 this is exp(-4.60517), about 0.01, meeting the square piece; at y = 0.5 the
    // exponent is 0, giving maxTime.
    return maxTime * std::exp(12.42068f * y * y + 3.0f * y - 4.60517f);
}

float Q7EnvelopeTime::normalisedToValue(float value) const
{
    return seconds(value, max);
}

void Q7EnvelopeTime::valueToText(float value, char* text, std::size_t size) const
{
    const double v = normalisedToValue(value);
    if (v < 0.0995)
        kxFormat(text, size, "%.1f", v * 1000.0);
    else if (v < 0.995)
        kxFormat(text, size, "%.0f", v * 1000.0);
    else
        kxFormat(text, size, v < 9.995 ? "%.2f" : "%.1f", v);
}

void Q7EnvelopeTime::getUnitText(float value, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, normalisedToValue(value) < 0.995f ? "ms" : "s");
}

float Q7EnvelopeTime::textToNormalised(const char* text, float current) const
{
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    if (!(max > 0.0f))
        return 0.0f;
    if (v < 0.01f * max)
        return v < 0.0f ? 0.0f : std::sqrt(25.0f * v / max);
    if (v >= max)
        return 1.0f;
    // Completing the square inverts the exponential: v = 0.01 max gives about 0.5.
    return std::sqrt(std::log(v / max) + 4.7865f) * 0.28376f + 0.37918f;
}

} // namespace Fenn::Q7M
