#pragma once

#include "dsplib/core/kxParameterTypeFloat.h"

namespace Fenn::Q7M {

/**
    Envelope times from 0 to a maximum M in seconds on a curve that spends half the
    travel on the first hundredth of M: 0.04 M x² below x = 0.5 (0.01 M there), then
    exponential to M at x = 1. Shown in "ms" below 0.995 s, else in "s".
    Example: Q7EnvelopeTime(100): 0.25 is "250" "ms", 0.5 "1.00" "s", 1 "100.0" "s".
*/
class Q7EnvelopeTime : public kxParameterTypeFloat
{
public:
    explicit Q7EnvelopeTime(float maxTime);

    /** The time curve itself: seconds of x for a maximum of maxTime. */
    static float seconds(float x, float maxTime) noexcept;

    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    void getUnitText(float value, char* text, std::size_t size) const override;
    /** A number of seconds (the current value when none reads) back onto the curve. */
    float textToNormalised(const char* text, float current) const override;
};

} // namespace Fenn::Q7M
