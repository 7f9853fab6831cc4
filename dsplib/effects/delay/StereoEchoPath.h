#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/delay/StereoEchoLine.h"
#include "dspblocks/simd/VSimd.h"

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
        One block. Crossfading: the fade rises by fadeStep per sample and the gains move by
        steps; the taps blend from the old to the new offsets by the fade unless both
        offsets stay (a blend of a tap with itself is that tap, bit for bit). Mono: one
        recirculation of the longer tap (blended between the old and the new choice)
        feeds both halves of each frame. Scaling: a follower that gives per-sample wet
        and feedback factors from the input.
    */
    template <bool Crossfading, bool Mono, class Scaling>
    void run(StereoEchoLine& echo, const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
             float fadeStep, const Gains& steps, float writeGainStep, Scaling& scaling) noexcept
    {
        if (Crossfading && echo.oldLeft == echo.newLeft && echo.oldRight == echo.newRight)
            runSettled<Crossfading, false, Mono>(echo, inL, inR, outL, outR, n, fadeStep, steps, writeGainStep,
                                                 scaling);
        else
            runSettled<Crossfading, Crossfading, Mono>(echo, inL, inR, outL, outR, n, fadeStep, steps, writeGainStep,
                                                       scaling);
    }

    Gains target; ///< spread: the width or cross term
    Gains current;
    float cross = 0.0f; ///< 1 swaps the sides on every repeat (ping-pong)
    float lowCutCoefficient = 0.0f;
    float highCutCoefficient = 1.0f; ///< 1 leaves the high cut open

private:
    /**
        At full width (a width term of 0 that does not glide) and with the line's input at
        full gain, the usual case of the plain echoes, the run leaves out their multiplies
        by 0 and by 1, which give the same values. The enveloped echo always takes the whole
        run (Whole).
    */
    template <bool Gliding, bool Blending, bool Mono, class Scaling>
    void runSettled(StereoEchoLine& echo, const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
                    float fadeStep, const Gains& steps, float writeGainStep, Scaling& scaling) noexcept
    {
        if constexpr (std::is_same_v<Scaling, Unscaled>)
            if (current.spread == 0.0f && (!Gliding || steps.spread == 0.0f) && echo.writeGain == 1.0f &&
                writeGainStep == 0.0f)
            {
                runWith<Gliding, Blending, Mono, false>(echo, inL, inR, outL, outR, n, fadeStep, steps, writeGainStep,
                                                        scaling);
                return;
            }
        runWith<Gliding, Blending, Mono, true>(echo, inL, inR, outL, outR, n, fadeStep, steps, writeGainStep, scaling);
    }

    template <bool Gliding, bool Blending, bool Mono, bool Whole, class Scaling>
    void runWith(StereoEchoLine& echo, const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
                 float fadeStep, const Gains& steps, float writeGainStep, Scaling& scaling) noexcept
    {
        // Both sides in one register: lane 0 left, lane 1 right; a gain both sides share
        // sits in both lanes.
        using Pair = VSimd<float, 2>;
        constexpr bool scaled = !std::is_same_v<Scaling, Unscaled>;
        const Pair kHC(highCutCoefficient), kLC(lowCutCoefficient);
        // Mono recirculates the longer tap; with equal times the left one (2n > 2n - 1).
        const bool oldSourceLeft = echo.oldLeft > echo.oldRight;
        const bool newSourceLeft = echo.newLeft > echo.newRight;
        float p = echo.fade; // the fade and the write gain as single floats serve Mono
        Pair fade(p);
        const Pair fadeSteps(fadeStep);
        Pair high(highLeft, highRight), low(lowLeft, lowRight);
        float g = echo.writeGain;
        Pair writeGain(g);
        const Pair writeGainSteps(writeGainStep);
        Pair spread(current.spread), dry(current.dry), wet(current.wet);
        Pair feedback(current.feedbackLeft, current.feedbackRight);
        const Pair spreadSteps(steps.spread), drySteps(steps.dry), wetSteps(steps.wet);
        const Pair feedbackSteps(steps.feedbackLeft, steps.feedbackRight);
        float monoFeedback = current.feedbackLeft;
        const Pair crossAmount(cross), offset(1e-8f);
        // The line's place in registers, so the stores into it never force a reload.
        float* const line = echo.data();
        const std::int32_t length = echo.length();
        std::int32_t write = echo.writePosition();
        // The read places, `offset` floats behind the write index, wrapped; they move on with it.
        const auto wrapped = [length](std::int32_t index) { return index < 0 ? index + length : index; };
        std::int32_t oldLeft = wrapped(write - echo.oldLeft), oldRight = wrapped(write - echo.oldRight);
        std::int32_t newLeft = wrapped(write - echo.newLeft), newRight = wrapped(write - echo.newRight);

        // Runs of frames in which no place wraps: inside one the places are plain steps
        // of a frame from where the run starts.
        const auto framesBefore = [length](std::int32_t index) { return (length - index + 1) / 2; };
        for (std::int64_t start = 0; start < n;)
        {
            std::int64_t count = std::min<std::int64_t>(n - start, framesBefore(write));
            count = std::min<std::int64_t>(count, std::min(framesBefore(oldLeft), framesBefore(oldRight)));
            if constexpr (Blending)
                count = std::min<std::int64_t>(count, std::min(framesBefore(newLeft), framesBefore(newRight)));
            const float* const readOldLeft = line + oldLeft;
            const float* const readOldRight = line + oldRight;
            const float* const readNewLeft = line + newLeft;
            const float* const readNewRight = line + newRight;
            float* const written = line + write;
            const float* const left = inL + start;
            const float* const right = inR + start;
            float* const toLeft = outL + start;
            float* const toRight = outR + start;
            for (std::int64_t i = 0; i < count; ++i)
            {
                if constexpr (Gliding)
                {
                    if constexpr (Mono)
                        p += fadeStep;
                    fade += fadeSteps;
                }
                // The taps at the offsets in use, blended to the new ones by the fade.
                Pair tap = Pair::gather(readOldLeft + 2 * i, readOldRight + 2 * i);
                if constexpr (Blending)
                    tap += (Pair::gather(readNewLeft + 2 * i, readNewRight + 2 * i) - tap) * fade;
                high += (tap - high) * kHC;
                low += (high - low) * kLC;
                const Pair y = high - low;

                const float l = left[i];
                const float r = right[i];
                const Pair in(l, r);
                float wetFactor, feedbackFactor;
                scaling.follow(l, r, wetFactor, feedbackFactor);

                if constexpr (Gliding)
                {
                    if constexpr (Whole)
                        spread += spreadSteps;
                    dry += drySteps;
                    wet += wetSteps;
                }
                // Left y - (y_l - y_r) s, right y + (y_l - y_r) s: the width term.
                const Pair widened = Whole ? y - (y - swapped(y)) * spread : y;
                (widened * (scaled ? wet * Pair(wetFactor) : wet) + in * dry).store(toLeft[i], toRight[i]);

                if constexpr (Gliding)
                {
                    feedback += feedbackSteps;
                    if constexpr (Mono)
                        monoFeedback += steps.feedbackLeft;
                }
                if constexpr (Whole)
                {
                    if constexpr (Mono)
                        g += writeGainStep;
                    writeGain += writeGainSteps;
                }
                float* const frame = written + 2 * i;
                if constexpr (Mono)
                {
                    float yL, yR;
                    y.store(yL, yR);
                    float source = oldSourceLeft ? yL : yR;
                    if constexpr (Blending)
                        source += ((newSourceLeft ? yL : yR) - source) * p;
                    // 1e-8 keeps the recirculation out of denormal numbers.
                    const float sum = monoFeedback * feedbackFactor * source + 0.5f * (l + r);
                    const float value = Q7Effect::finiteOrZero((Whole ? sum * g : sum) + 1e-8f);
                    Pair(value).storePair(frame);
                }
                else
                {
                    const Pair a = (scaled ? feedback * Pair(feedbackFactor) : feedback) * y + offset + in;
                    // Left a_l - (a_l - a_r) c, right a_r + (a_l - a_r) c: the cross term.
                    const Pair crossed = a - (a - swapped(a)) * crossAmount;
                    const Pair value = Whole ? crossed * writeGain : crossed;
                    // What the line keeps: 0 where a broken sample made the value NaN or infinite.
                    onlyWhere(equalTo(value - value, Pair(0.0f)), value).storePair(frame);
                }
            }
            start += count;
            const auto moveOn = [length, count](std::int32_t& index) {
                index += 2 * static_cast<std::int32_t>(count);
                index -= index >= length ? length : 0;
            };
            moveOn(write);
            moveOn(oldLeft);
            moveOn(oldRight);
            if constexpr (Blending)
            {
                moveOn(newLeft);
                moveOn(newRight);
            }
        }
        echo.moveWritePosition(write);

        echo.fade = fade[0];
        high.store(highLeft, highRight);
        low.store(lowLeft, lowRight);
        echo.writeGain = writeGain[0];
        current.spread = spread[0];
        current.dry = dry[0];
        current.wet = wet[0];
        feedback.store(current.feedbackLeft, current.feedbackRight);
    }

    float highLeft = 0.0f;
    float highRight = 0.0f;
    float lowLeft = 0.0f;
    float lowRight = 0.0f;
};

} // namespace Fenn::Q7M
