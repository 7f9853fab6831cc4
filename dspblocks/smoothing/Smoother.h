#pragma once

#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Tamber::Dsp {

// One glided value of a voice (a cutoff, a resonance, a knob): the one-pole glide
// behind accessors, for the voices that read it through them. A settled smoother lets
// its owner compute what depends on it once per block instead of once per sample.
// A plain value type: no allocation, no lock; used on its voice's thread.
class Smoother
{
public:
    /** The per-step coefficient for a glide time in ms at rate steps per second (0 when not above 0). */
    static float coefficientFor(float milliseconds, float rate) noexcept
    {
        return OnePoleGlide::coefficientFor(milliseconds, rate);
    }

    /** The coefficient of one step, from coefficientFor. */
    void setCoefficient(float value) noexcept { glide.coefficient = value; }
    float getCoefficient() const noexcept { return glide.coefficient; }

    /** A new target: the settle threshold becomes 0.2 % of the jump (at least 1e-6). */
    void setTarget(float value) noexcept { glide.setTarget(value); }

    /** Jumps to the target at once and settles. */
    void snap() noexcept { glide.snap(); }

    /** One step towards the target (the caller steps only while it is not settled). */
    float step() noexcept { return glide.next(); }

    /** After a block of steps: close enough settles on the target; otherwise it stays unsettled, flushed. */
    void settle() noexcept { glide.settled = glide.settle(); }

    float getCurrent() const noexcept { return glide.current; }
    float getTarget() const noexcept { return glide.target; }
    float getThreshold() const noexcept { return glide.threshold; }
    bool isSettled() const noexcept { return glide.settled; }

private:
    OnePoleGlide glide;
};

} // namespace Tamber::Dsp
