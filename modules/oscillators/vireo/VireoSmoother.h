#pragma once

#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Znt::Osc {

// A one-pole glide of one value of the Vireo voice (a frequency or a waveform
// level), stepped per internal step and judged once per block: it is done once the
// remaining distance is below 0.2 % of the last jump, and then plays its target.
// The arithmetic is the DSP blocks' one-pole glide; the voice reads these names.
struct VireoSmoother
{
    using Glide = Tamber::Dsp::OnePoleGlide;

    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float tolerance = 0.0f;
    bool done = true;

    /** A new target; done at once when it equals the current value. */
    void setTarget(float value) noexcept
    {
        target = value;
        tolerance = Glide::thresholdFor(value, current);
        done = value == current;
    }

    /** One step: the value to use. */
    float step() noexcept
    {
        if (done)
            return target;
        current = Glide::approach(current, target, coefficient);
        return current;
    }

    /** At the end of a block: done when close enough; values too small for a float flush to 0. */
    void endBlock() noexcept
    {
        if (done)
            return;
        done = Glide::arrived(tolerance, current, target);
        current = done ? target : Glide::flushed(current);
    }

    /** At the target at once. */
    void snap() noexcept
    {
        current = target;
        done = true;
    }
};

} // namespace Znt::Osc
