#pragma once

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/shared/HeldBelowNyquist.h"

namespace Fenn::Q7M {

/**
    The band a reverb lets through, per channel of a stereo pair: two one-pole low-passes
    below the high corner, then two one-pole high-passes above the low corner (12 dB per
    octave each way). The high-passes come last, so that a signal falling silent onto a
    tiny offset ends in zeros, never in subnormal states. A plain value type run per
    sample on its owner's audio thread; the corners may jump (a one-pole corner moving
    does not click).
*/
struct ReverbBandLimit
{
    float lowPassCoefficient = 1.0f;
    float highPassCoefficient = 0.0f;
    float lowPass[2][2] = {};
    float highPass[2][2] = {};

    /** The corners in Hz at the rate, each held below Nyquist. */
    void setCorners(float lowHz, float highHz, float rate) noexcept
    {
        if (!(rate > 0.0f))
            return;
        highPassCoefficient = Q7Effect::onePoleCoefficient(heldBelowNyquist(lowHz, 0.9f * rate) / rate);
        lowPassCoefficient = Q7Effect::onePoleCoefficient(heldBelowNyquist(highHz, 0.9f * rate) / rate);
    }

    void clear() noexcept
    {
        for (int c = 0; c < 2; ++c)
            lowPass[c][0] = lowPass[c][1] = highPass[c][0] = highPass[c][1] = 0.0f;
    }

    /** One sample of channel 0 or 1. */
    float process(int channel, float x) noexcept
    {
        float (&l)[2] = lowPass[channel];
        l[0] += (x - l[0]) * lowPassCoefficient;
        l[1] += (l[0] - l[1]) * lowPassCoefficient;
        float (&h)[2] = highPass[channel];
        h[0] += (l[1] - h[0]) * highPassCoefficient;
        const float once = l[1] - h[0];
        h[1] += (once - h[1]) * highPassCoefficient;
        return once - h[1];
    }
};

} // namespace Fenn::Q7M
