#include "dsplib/effects/multi/SynthMultiTypes.h"

#include <cmath>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

namespace {

/** Below this many milliseconds a delay time is shown in milliseconds. */
constexpr float secondsFrom = 999.5f;

} // namespace

kxParameterTypeCompAttackSM::kxParameterTypeCompAttackSM() : kxParameterTypeFloat("%.2f", "ms", 0.0f, 0.8f) {}

float kxParameterTypeCompAttackSM::normalisedToValue(float x) const
{
    // The factor keeps the curve well below the longest time: 20 ms at the top.
    return 1000.0f * shortest * std::exp(x * 0.82525f * logRatio);
}

kxParameterTypeCompReleaseSM::kxParameterTypeCompReleaseSM() : kxParameterTypeFloat("%.0f", "ms", 0.4f, 0.8f) {}

float kxParameterTypeCompReleaseSM::normalisedToValue(float x) const
{
    return 1000.0f * shortest * std::exp((0.4658f * x + 0.3335f) * logRatio);
}

ParameterInfo_SM_DelayTime::ParameterInfo_SM_DelayTime() : kxParameterTypeSquared("%.1f", "ms", 1.0f, 4000.0f) {}

void ParameterInfo_SM_DelayTime::valueToText(float x, char* text, std::size_t size) const
{
    const float v = normalisedToValue(x);
    if (v < secondsFrom)
        kxFormat(text, size, format, static_cast<double>(v));
    else
        kxFormat(text, size, "%.2f", static_cast<double>(v * 0.001f));
}

void ParameterInfo_SM_DelayTime::getUnitText(float x, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, normalisedToValue(x) < secondsFrom ? unit : "s");
}

kxParameterTypeSMLFORate::kxParameterTypeSMLFORate() : kxParameterTypeExp("mHz", "%.0f", 10.0f, 5000.0f) {}

void kxParameterTypeSMLFORate::valueToText(float x, char* text, std::size_t size) const
{
    const float hertz = normalisedToValue(x) * 0.001f;
    if (hertz >= 1.0f)
        kxFormat(text, size, "%.2f", static_cast<double>(hertz));
    else
        kxFormat(text, size, format, static_cast<double>(hertz * 1000.0f));
}

void kxParameterTypeSMLFORate::getUnitText(float x, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, normalisedToValue(x) * 0.001f >= 1.0f ? "Hz" : unit);
}

float kxParameterTypeSMQ::normalisedToValue(float x) const
{
    return kxParameterTypeFloat::normalisedToValue(x);
}

kxParameterTypeLimThresh::kxParameterTypeLimThresh() : kxParameterTypeFloat("%.1f", "dB", -12.0f, 12.0f) {}

float kxParameterTypeLimThresh::normalisedToValue(float x) const
{
    return x < offFrom ? x / offFrom * 24.0f - 12.0f : 100.0f;
}

void kxParameterTypeLimThresh::valueToText(float x, char* text, std::size_t size) const
{
    if (x < offFrom)
        kxParameterTypeFloat::valueToText(x, text, size);
    else
        kxCopyTextInto(text, size, "Off");
}

void kxParameterTypeLimThresh::getUnitText(float x, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, x < offFrom ? unit : "");
}

} // namespace Fenn::Q7M
