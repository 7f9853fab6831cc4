#pragma once

#include <cstdint>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/delay/StereoEchoLine.h"

namespace Fenn::Q7M {

/**
    The recirculation of the plain echoes (delay, dynamic and valve delays) around a
    StereoEchoLine: both taps through a high cut and then a low cut, the width (or cross)
    term, the wet and dry mix, and the write back into the line, either per side with a
    cross amount or as one mono recirculation of the longer tap into both halves of each
    frame. The gains glide with the line's crossfade. Audio thread; the owner sets the
    coefficients and targets between blocks.
*/
class StereoEchoPath
{
public:
    using Gains = StereoEchoLine::Gains;

    /** Follower that leaves the wet level and the feedback alone. */
    struct Unscaled
    {
        void follow(float, float, float& wetFactor, float& feedbackFactor) noexcept
        {
            wetFactor = 1.0f;
            feedbackFactor = 1.0f;
        }
    };

    /** States of the filters cleared. */
    void clear() noexcept { highLeft = highRight = lowLeft = lowRight = 0.0f; }

    /**
        One block. Crossfading: the taps blend from the old to the new offsets by the fade,
        which rises by fadeStep per sample, and the gains move by steps. Mono: one
        recirculation of the longer tap (blended between the old and the new choice)
        feeds both halves of each frame. Scaling: a follower that gives per-sample wet
        and feedback factors from the input.
    */
    template <bool Crossfading, bool Mono, class Scaling>
    void run(StereoEchoLine& echo, const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
             float fadeStep, const Gains& steps, float writeGainStep, Scaling& scaling) noexcept
    {
        const float kHC = highCutCoefficient;
        const float kLC = lowCutCoefficient;
        // Mono recirculates the longer tap; with equal times the left one (2n > 2n - 1).
        const bool oldSourceLeft = echo.oldLeft > echo.oldRight;
        const bool newSourceLeft = echo.newLeft > echo.newRight;
        float p = echo.fade;
        float hL = highLeft, hR = highRight, lL = lowLeft, lR = lowRight;
        float g = echo.writeGain;
        Gains gains = current;

        for (std::int64_t i = 0; i < n; ++i)
        {
            if constexpr (Crossfading)
                p += fadeStep;
            float tapL, tapR;
            echo.readTaps<Crossfading>(p, tapL, tapR);

            hL += (tapL - hL) * kHC;
            lL += (hL - lL) * kLC;
            const float yL = hL - lL;
            hR += (tapR - hR) * kHC;
            lR += (hR - lR) * kLC;
            const float yR = hR - lR;

            const float l = inL[i];
            const float r = inR[i];
            float wetFactor, feedbackFactor;
            scaling.follow(l, r, wetFactor, feedbackFactor);

            if constexpr (Crossfading)
            {
                gains.spread += steps.spread;
                gains.dry += steps.dry;
                gains.wet += steps.wet;
            }
            const float x = (yL - yR) * gains.spread;
            const float wet = gains.wet * wetFactor;
            outL[i] = (yL - x) * wet + l * gains.dry;
            outR[i] = (yR + x) * wet + r * gains.dry;

            if constexpr (Crossfading)
            {
                gains.feedbackLeft += steps.feedbackLeft;
                gains.feedbackRight += steps.feedbackRight;
            }
            g += writeGainStep;
            float* frame = echo.frame();
            if constexpr (Mono)
            {
                float source = oldSourceLeft ? yL : yR;
                if constexpr (Crossfading)
                    source += ((newSourceLeft ? yL : yR) - source) * p;
                // 1e-8 keeps the recirculation out of denormal numbers.
                const float value = Q7Effect::finiteOrZero(
                    (gains.feedbackLeft * feedbackFactor * source + 0.5f * (l + r)) * g + 1e-8f);
                frame[0] = value;
                frame[1] = value;
            }
            else
            {
                const float aL = gains.feedbackLeft * feedbackFactor * yL + 1e-8f + l;
                const float aR = gains.feedbackRight * feedbackFactor * yR + 1e-8f + r;
                const float s = (aL - aR) * cross;
                frame[0] = Q7Effect::finiteOrZero((aL - s) * g);
                frame[1] = Q7Effect::finiteOrZero((aR + s) * g);
            }
            echo.advance();
        }

        echo.fade = p;
        highLeft = hL;
        highRight = hR;
        lowLeft = lL;
        lowRight = lR;
        echo.writeGain = g;
        current = gains;
    }

    Gains target;                     ///< spread: the width or cross term
    Gains current;
    float cross = 0.0f;               ///< 1 swaps the sides on every repeat (ping-pong)
    float lowCutCoefficient = 0.0f;
    float highCutCoefficient = 1.0f;  ///< 1 leaves the high cut open

private:
    float highLeft = 0.0f;
    float highRight = 0.0f;
    float lowLeft = 0.0f;
    float lowRight = 0.0f;
};

} // namespace Fenn::Q7M
