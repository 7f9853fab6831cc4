#pragma once

#include "dspblocks/simd/VSimd.h"

namespace Znt::Osc {

// Four one-pole smoothers side by side: the lane gains and phase offsets of a
// wavetable voice. Each lane counts as at its target once the remaining distance
// is within a thousandth of its last jump; a lane at its target plays the target
// itself, and once all four are there the smoother is settled and no longer
// stepped, so the render kernels can treat its values as constants.
// A plain value type, used on the audio thread.
struct alignas(16) LaneSmoother
{
    using Lanes = VSimd<float, 4>;

    Lanes current = Lanes(0.0f);
    /** Fraction of the remaining distance covered per step (1: jump). */
    float alpha = 1.0f;
    Lanes target = Lanes(0.0f);
    Lanes threshold = Lanes(0.0f);
    /** Lane mask: set where the lane is at its target. */
    Lanes atTarget = allLanes();
    bool settled = true;

    /** A mask with every lane set. */
    static Lanes allLanes() noexcept { return equalTo(Lanes(0.0f), Lanes(0.0f)); }

    /** New targets; lanes whose target equals their value are at it already. */
    void retarget(Lanes newTarget) noexcept
    {
        threshold = abs(newTarget - current) * Lanes(0.001f);
        atTarget = equalTo(newTarget, current);
        settled = allOf(atTarget);
        target = newTarget;
    }

    /** One step towards the targets (nothing once settled); values too small for a float flush to 0. */
    void step() noexcept
    {
        if (settled)
            return;
        current = (target - current) * Lanes(alpha) + current;
        current = (current + Lanes(1e-18f)) - Lanes(1e-18f);
        atTarget = lessOrEqual(abs(target - current), threshold);
        settled = allOf(atTarget);
    }

    /** The value each lane plays: its target once there, else its current value. */
    Lanes value() const noexcept { return select(atTarget, target, current); }

    /** Every lane at its target at once. */
    void jump() noexcept
    {
        current = target;
        atTarget = allLanes();
        settled = true;
    }
};

} // namespace Znt::Osc
