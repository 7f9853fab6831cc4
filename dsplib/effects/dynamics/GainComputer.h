#pragma once

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

/**
    The static gain curves of the dynamics effects (Maximizer, Expander, DeEsserPro) and
    the instant fall their gain followers share. Each effect keeps its own thresholds,
    ratios and release laws and passes them in; everything is inline.
*/
struct GainComputer
{
    /** The gain that brings a level above the threshold down to it; 1 at or below it. */
    static float limitTo(float threshold, float level) noexcept { return level > threshold ? threshold / level : 1.0f; }

    /** Downward expansion: 1 at or above the threshold, below it the level's ratio to the
        threshold to the power `exponent`, never under `floor` (also for a level of 0). */
    static float expand(float level, float threshold, float exponent, float floor) noexcept
    {
        float gain = floor;
        if (level >= threshold)
            gain = 1.0f;
        else if (level > 0.0f)
            gain = std::max(floor, std::exp(std::log(level / threshold) * exponent));
        return gain;
    }

    /** Drops the gain at once to a lower target; answers whether it did (the caller then
        restarts its hold or release). */
    static bool fallTo(float& gain, float target) noexcept
    {
        const bool falls = gain > target;
        if (falls)
            gain = target;
        return falls;
    }
};

} // namespace Fenn::Q7M
