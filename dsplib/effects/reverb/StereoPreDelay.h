#pragma once

#include <cstdint>

#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The stereo pre-delay of the light reverbs: the time between a sound and its reverb.
    A new time is reached by a glide (a one-pole of about 60 ms whose pace is held to a
    quarter of a sample per sample), reading between samples meanwhile, so that a moved
    knob bends the reverb's input by a few semitones for a moment instead of clicking; a
    settled time reads whole samples. prepare allocates; the rest runs on the audio thread.
*/
class StereoPreDelay
{
public:
    using Frame = VSimd<float, 2>;

    /** Room for delays up to maxSamples at the rate; cleared, the glide at its target. */
    void prepare(std::int32_t maxSamples, float sampleRate);

    /** Silence in the line; the delay jumps to its target. */
    void clear() noexcept;

    /** The delay to glide to, in samples, held within 0 .. the prepared maximum. */
    void setTarget(float samples) noexcept;

    float target() const noexcept { return targetSamples; }
    float current() const noexcept { return nowSamples; }
    /** The longer of the delay heard now and the one it glides to. */
    float longest() const noexcept { return nowSamples > targetSamples ? nowSamples : targetSamples; }

    /** One frame in, the frame of the delay out. */
    Frame process(Frame x) noexcept
    {
        line.write(x);
        if (nowSamples == targetSamples)
            return line.read(wholeTarget);
        glide();
        return line.readFractional(nowSamples);
    }

private:
    void glide() noexcept;

    LaneRing<2> line;
    std::int32_t maxDelay = 0;
    float targetSamples = 0.0f;
    std::int32_t wholeTarget = 0;
    float nowSamples = 0.0f;
    float coefficient = 0.0f;
};

} // namespace Fenn::Q7M
