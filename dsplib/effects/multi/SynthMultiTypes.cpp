/*
 * Turns normalised host values into plain ones for the compressor times, the mid-band Q and the
 * limiter threshold. The two time curves work in seconds and scale to milliseconds at the end; the
 * limiter also replaces its text and unit once it is off.
 */
#include "dsplib/effects/multi/SynthMultiTypes.h"

#include <cmath>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

kxParameterTypeCompAttackSM::kxParameterTypeCompAttackSM() : kxParameterTypeFloat("%.2f", "ms", 0.0f, 0.8f) {}

float kxParameterTypeCompAttackSM::normalisedToValue(float x) const
{
    // The factor keeps the curve well below the longest time: 20 ms at the top.
    return 1000.0f * shortest * std::exp(x * 0.82525f * logRatio);
}

kxParameterTypeCompReleaseSM::kxParameterTypeCompReleaseSM() : kxParameterTypeFloat("%.0f", "ms", 0.4f, 0.8f) {}

float kxParameterTypeCompReleaseSM::normalisedToValue(float x) const
{
    // At 0 the exponent is 0.3335 * 6.9078 = 2.304, giving about 100 ms; at 1 it is 5.521, giving
    // about 2500 ms.
    return 1000.0f * shortest * std::exp((0.4658f * x + 0.3335f) * logRatio);
}

float kxParameterTypeSMQ::normalisedToValue(float x) const
{
    // The qualified call bypasses kxParameterTypeQ, which keeps the plain value linear.
    return kxParameterTypeFloat::normalisedToValue(x);
}

kxParameterTypeLimThresh::kxParameterTypeLimThresh() : kxParameterTypeFloat("%.1f", "dB", -12.0f, 12.0f) {}

float kxParameterTypeLimThresh::normalisedToValue(float x) const
{
    // 0.495 gives 0 dB; 0.99 itself already gives 100.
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
