#pragma once

#include <cmath>

namespace Fenn::Q7M {

/**
    The reverbs' dry/wet laws, and their mix of a wet frame set in width.

    The room and modulated reverbs mix at constant power, a quarter circle from all dry to
    all wet (dry, wet); the plates and the light reverbs by dry 1 - v² and wet 2v - v²
    (quadraticDry, quadraticWet: both 0.75 in the middle, so the sum does not dip). At 0
    either law gives a dry gain of exactly 1 and a wet one of exactly 0, so a reverb
    mixed out passes its input as it came.
*/
struct ReverbMixLaw
{
    static float dry(float mix) noexcept { return mix >= 1.0f ? 0.0f : std::cos(mix * 1.5707963f); }
    static float wet(float mix) noexcept { return mix <= 0.0f ? 0.0f : std::sin(mix * 1.5707963f); }

    static float quadraticDry(float mix) noexcept { return 1.0f - mix * mix; }
    static float quadraticWet(float mix) noexcept { return 2.0f * mix - mix * mix; }

    /** One frame out: the dry frame at its gain beside the wet one at its, the wet's side
        scaled by width and its mid kept. Answers the wet's mid. */
    static float widened(float dryLeft, float dryRight, float wetLeft, float wetRight, float dryGain, float wetGain,
                         float width, float& outLeft, float& outRight) noexcept
    {
        const float mid = 0.5f * (wetLeft + wetRight);
        const float side = 0.5f * (wetLeft - wetRight) * width;
        outLeft = dryGain * dryLeft + wetGain * (mid + side);
        outRight = dryGain * dryRight + wetGain * (mid - side);
        return mid;
    }
};

} // namespace Fenn::Q7M
