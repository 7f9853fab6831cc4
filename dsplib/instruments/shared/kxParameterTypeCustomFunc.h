#pragma once

#include <utility>

#include "dsplib/core/kxParameterTypeFloat.h"

namespace Fenn::Q7M {

/**
    A rising curve given as a function object F (float -> float): the plain value is F(x),
    its range F(0)..F(1), shown with the format. A typed value (or the current one when the
    text holds no number) is held to the range and found back by bisection to within
    1e-5 of the normalised value, through normalisedToValue, so an interpolated wrapper
    inverts its own table. Example: kxParameterTypeCustomFunc<float (*)(float)>("Hz", "%.2f", curve).
*/
template <class F>
class kxParameterTypeCustomFunc : public kxParameterTypeFloat
{
public:
    kxParameterTypeCustomFunc(const char* unit, const char* format, F function_)
        : kxParameterTypeFloat(format, unit, function_(0.0f), function_(1.0f)), function(std::move(function_))
    {
    }

    float normalisedToValue(float value) const override { return function(value); }

    float textToNormalised(const char* text, float current) const override
    {
        float wanted = normalisedToValue(current);
        if (text != nullptr)
            scanNumber(text, &wanted);
        wanted = limit(wanted, getMin(), getMax());
        float lo = 0.0f;
        float hi = 1.0f;
        float mid = 0.5f;
        for (int i = 0; i < 10000; ++i)
        {
            mid = 0.5f * (lo + hi);
            if (hi - lo <= 1e-5f)
                break;
            if (normalisedToValue(mid) < wanted)
                lo = mid;
            else
                hi = mid;
        }
        return mid;
    }

private:
    F function;
};

} // namespace Fenn::Q7M
