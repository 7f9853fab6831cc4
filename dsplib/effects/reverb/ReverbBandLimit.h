#pragma once

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/reverb/MatchedFirstOrder.h"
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

    setCorners gives plain one-pole steps, which keep more near Nyquist the lower the
    rate; setMatchedCorners gives each cut its analog form's response up to Nyquist at
    every rate (MatchedFirstOrder: each stage's output blends its state with what it
    left above it, and each high-pass's is scaled).
*/
struct ReverbBandLimit
{
    using Pair = VSimd<float, 2>;

    Pair lowPassCoefficient{1.0f};
    Pair highPassCoefficient{0.0f};
    Pair lowPassRest{0.0f};  ///< what a low-pass stage gives back of the rest above it
    Pair highPassGain{1.0f}; ///< a high-pass stage's gain
    Pair lowPass[2] = {Pair(0.0f), Pair(0.0f)};
    Pair highPass[2] = {Pair(0.0f), Pair(0.0f)};

    /** The corners in Hz at the rate, each held below Nyquist. */
    void setCorners(float lowHz, float highHz, float rate) noexcept
    {
        if (!(rate > 0.0f))
            return;
        highPassCoefficient = Pair(Q7Effect::onePoleCoefficient(heldBelowNyquist(lowHz, 0.9f * rate) / rate));
        lowPassCoefficient = Pair(Q7Effect::onePoleCoefficient(heldBelowNyquist(highHz, 0.9f * rate) / rate));
        lowPassRest = Pair(0.0f);
        highPassGain = Pair(1.0f);
    }

    /** The corners in Hz at the rate, each stage matched to its analog form. */
    void setMatchedCorners(float lowHz, float highHz, float rate) noexcept
    {
        if (!(rate > 0.0f))
            return;
        const MatchedFirstOrder highPassStage = MatchedFirstOrder::of(lowHz, rate, 0.0f, 1.0f);
        const MatchedFirstOrder lowPassStage = MatchedFirstOrder::of(highHz, rate, 1.0f, 0.0f);
        highPassCoefficient = Pair(highPassStage.coefficient);
        highPassGain = Pair(highPassStage.ofRest);
        lowPassCoefficient = Pair(lowPassStage.coefficient);
        lowPassRest = Pair(lowPassStage.ofRest);
    }

    void clear() noexcept { lowPass[0] = lowPass[1] = highPass[0] = highPass[1] = Pair(0.0f); }

    /** One frame, left and right in the lanes. With plain corners the rest is 0 and the
        gain 1, and the stages are the plain one-poles to the bit. */
    Pair process(Pair x) noexcept
    {
        lowPass[0] += (x - lowPass[0]) * lowPassCoefficient;
        const Pair first = lowPass[0] + (x - lowPass[0]) * lowPassRest;
        lowPass[1] += (first - lowPass[1]) * lowPassCoefficient;
        const Pair second = lowPass[1] + (first - lowPass[1]) * lowPassRest;
        highPass[0] += (second - highPass[0]) * highPassCoefficient;
        const Pair once = (second - highPass[0]) * highPassGain;
        highPass[1] += (once - highPass[1]) * highPassCoefficient;
        return (once - highPass[1]) * highPassGain;
    }
};

} // namespace Fenn::Q7M
