#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace Fenn::Q7M {

/**
    The gains of a utility effect and the way they move to new targets: block by
    block, while the changed flag is set. At the start of such a block every gain gets
    a per-sample increment of (target - current) x the effect's smoothing step; an
    increment below 1e-6 snaps its gain to the target, and the flag stays set only
    while some gain still moves. Since the step is at most 1 / block size a glide never
    overshoots inside a block. Plain data of its owner, used on the audio thread;
    setParameter writes targets and sets the flag between blocks.
*/
template <std::size_t N>
struct GainGlide
{
    std::array<float, N> target{};
    std::array<float, N> current{};
    std::array<float, N> increment{};
    bool changed = false; ///< a target moved: the next blocks glide

    /** Fixes this block's increments; answers whether any gain moves in it. */
    bool startBlock(float smoothingStep) noexcept
    {
        if (!changed)
            return false;
        changed = false;
        for (std::size_t i = 0; i < N; ++i)
        {
            increment[i] = (target[i] - current[i]) * smoothingStep;
            if (std::abs(increment[i]) < 1e-6f)
            {
                current[i] = target[i];
                increment[i] = 0.0f;
            }
            else
            {
                changed = true;
            }
        }
        return changed;
    }

    /** One sample of the glide, before the sample is computed. */
    void advance() noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
            current[i] += increment[i];
    }

    /** Every gain at its target: a stream change never glides. */
    void settle() noexcept
    {
        current = target;
        increment.fill(0.0f);
    }
};

} // namespace Fenn::Q7M
