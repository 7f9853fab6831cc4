#pragma once

#include "dsplib/core/Q7Effect.h"
#include "dspblocks/filters/HeldBelowNyquist.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The band a reverb lets through, for a stereo pair in two lanes: two one-pole low-passes
    below the high corner, then two one-pole high-passes above the low corner (12 dB per
    octave each way). The high-passes come last, so that a signal falling silent onto a
    tiny offset ends in zeros, never in subnormal states. A plain value type run per
    sample on its owner's audio thread; the corners may jump (a one-pole corner moving
    does not click).
*/
struct ReverbBandLimit
{
    using Pair = VSimd<float, 2>;

    Pair lowPassCoefficient{1.0f};
    Pair highPassCoefficient{0.0f};
    Pair lowPass[2] = {Pair(0.0f), Pair(0.0f)};
    Pair highPass[2] = {Pair(0.0f), Pair(0.0f)};

    /** The corners in Hz at the rate, each held below Nyquist. */
    void setCorners(float lowHz, float highHz, float rate) noexcept
    {
        if (!(rate > 0.0f))
            return;
        highPassCoefficient = Pair(Q7Effect::onePoleCoefficient(heldBelowNyquist(lowHz, 0.9f * rate) / rate));
        lowPassCoefficient = Pair(Q7Effect::onePoleCoefficient(heldBelowNyquist(highHz, 0.9f * rate) / rate));
    }

    void clear() noexcept
    {
        lowPass[0] = lowPass[1] = highPass[0] = highPass[1] = Pair(0.0f);
    }

    /** One frame, left and right in the lanes. */
    Pair process(Pair x) noexcept
    {
        lowPass[0] += (x - lowPass[0]) * lowPassCoefficient;
        lowPass[1] += (lowPass[0] - lowPass[1]) * lowPassCoefficient;
        highPass[0] += (lowPass[1] - highPass[0]) * highPassCoefficient;
        const Pair once = lowPass[1] - highPass[0];
        highPass[1] += (once - highPass[1]) * highPassCoefficient;
        return once - highPass[1];
    }
};

} // namespace Fenn::Q7M
