#pragma once

#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Znt {

// A gain moved towards its target by a one-pole step per sample (the instrument's
// output gains and dry/wet, a layer's level and pan). A new target sets how close
// counts as arrived (0.2 % of the distance, at least 1e-6); the control tick then
// snaps the value onto its target once it is that close. The arithmetic is the DSP
// blocks' one-pole glide, with the distance taken in double precision.
//
// Threads: the audio thread; the coefficient is set when the owner starts.
struct GainSmoother
{
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float snapThreshold = 1e-6f;
    bool done = true;

    /** A new target with its snap threshold; done when it equals the current value. */
    void setTarget(float value) noexcept;

    /**
     * setTarget when value is a new target. The threshold is not taken again for the
     * same target: single-precision smoothing stalls a few millionths short of its
     * target, and a threshold taken from that distance would never let it snap.
     */
    void aim(float value) noexcept
    {
        if (value != target)
            setTarget(value);
    }

    /** Jumps onto the target. */
    void snap() noexcept
    {
        current = target;
        done = true;
    }

    /** Control tick: close enough snaps onto the target; otherwise denormals are flushed. */
    void settle() noexcept;

    /** One sample of the approach: the value after it. */
    float next() noexcept
    {
        current = Tamber::Dsp::OnePoleGlide::approach(current, target, coefficient);
        return current;
    }
};

} // namespace Znt
