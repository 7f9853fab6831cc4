#pragma once

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/core/kxParameterTypeDisplay.h"
#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/delay/ProDelay.h"

namespace Fenn::Q7M {

// The parameter types that only the synth multi-effect chains show: the wet compressor's
// times, the delay time, the feedback LFO's rate, the mid-band Q and the output limiter.

/** Compressor attack, 0.01 .. 20 ms on an exponential curve. Typed text is read linearly
    over 0..0.8 ("10" gives 1), as the chain's hosts have always stored it. */
class kxParameterTypeCompAttackSM : public kxParameterTypeFloat
{
public:
    kxParameterTypeCompAttackSM();
    float normalisedToValue(float value) const override;

private:
    float shortest = 0.00001f;   ///< seconds at 0
    float logRatio = 9.2103405f; ///< ln(0.1 s / shortest): 0.1 s is the time the curve stays below
};

/** Compressor release, about 100 .. 2500 ms on an exponential curve; typed text is read
    linearly over 0.4..0.8. */
class kxParameterTypeCompReleaseSM : public kxParameterTypeFloat
{
public:
    kxParameterTypeCompReleaseSM();
    float normalisedToValue(float value) const override;

private:
    float shortest = 0.01f;
    float logRatio = 6.9077554f; ///< ln(10 s / shortest)
};

/** Delay time 1 .. 4000 ms on a squared curve, built with "%.1f": tenths of a millisecond
    below 999.5 ms, "%.2f" "s" from there, the unit following the text (999.55 ms reads
    "1.00 s"). The delays' own type. */
using ParameterInfo_SM_DelayTime = Delay::kxParameterTypeDelayTime;

/** Feedback LFO rate, 10 mHz .. 5 Hz exponential (plain value in millihertz): "10 mHz" below
    1 Hz, "5.00 Hz" from there. The pro delay's own type. */
using kxParameterTypeSMLFORate = ProDelay::kxParameterTypeLFORate;

/** Mid-band Q: shown and typed as 1 / (2 - 1.9 x), 0.50 .. 10.00; the plain value stays the
    linear 0.5 .. 10 (the equalisers take the normalised value). */
class kxParameterTypeSMQ : public kxParameterTypeQ
{
public:
    float normalisedToValue(float value) const override;
};

/** Output limiter threshold, -12 .. +12 dB below 0.99; from 0.99 the limiter is "Off" (100 dB). */
class kxParameterTypeLimThresh : public kxParameterTypeFloat
{
public:
    kxParameterTypeLimThresh();
    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    void getUnitText(float value, char* text, std::size_t size) const override;

    /** The normalised value from which the limiter is off. */
    static constexpr float offFrom = 0.99f;
};

} // namespace Fenn::Q7M
