#include "dsplib/instruments/shared/kxParameterTypeWarpedExp.h"

#include <cmath>

namespace Fenn::Q7M {

kxParameterTypeWarpedExp::kxParameterTypeWarpedExp(const char* unit_, float min_, float max_)
    : kxParameterTypeExp(unit_, nullptr, min_, max_)
{
}

float kxParameterTypeWarpedExp::warp(float x) noexcept
{
    const float y = 2.0f * x - 1.0f;
    return (1.0f + y * std::fabs(y)) * 0.5f;
}

float kxParameterTypeWarpedExp::normalisedToValue(float value) const
{
    return kxParameterTypeExp::normalisedToValue(warp(value));
}

float kxParameterTypeWarpedExp::textToNormalised(const char* text, float current) const
{
    const float u = kxParameterTypeExp::textToNormalised(text, current);
    // An unreadable text hands back the value passed in, which is no knob position to unwarp.
    if (u == current)
        return u;
    const float y = 2.0f * u - 1.0f;
    return ((y < 0.0f ? -1.0f : 1.0f) * std::sqrt(std::fabs(y)) + 1.0f) * 0.5f;
}

} // namespace Fenn::Q7M
