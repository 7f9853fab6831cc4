#pragma once

#include <cmath>

namespace Fenn::Q7M {

/**
    The reverbs' dry/wet law: constant power, a quarter circle from all dry to all wet.
    At 0 the dry gain is exactly 1 and the wet exactly 0, so a reverb mixed out passes
    its input as it came.
*/
struct ReverbMixLaw
{
    static float dry(float mix) noexcept { return mix >= 1.0f ? 0.0f : std::cos(mix * 1.5707963f); }
    static float wet(float mix) noexcept { return mix <= 0.0f ? 0.0f : std::sin(mix * 1.5707963f); }
};

} // namespace Fenn::Q7M
