#include "modules/effects/shared/DetectorCoefficient.h"

namespace Znt {

float detectorTimeCoefficient(float milliseconds, float sampleRate) noexcept
{
    const float exact = sampleRate * milliseconds * 0.001f;
    // A negative time would give a coefficient above 1 (a detector that runs away);
    // NaN and times beyond an int must not reach the cast.
    float samples = 1.0f;
    if (exact >= 2.0f)
        samples = exact < 2.0e9f ? static_cast<float>(static_cast<int>(exact)) : 2.0e9f;
    const float u = -1.0f / samples;
    return 1.0f + u * (1.0f + (u / 24.0f) * (12.0f + u * (4.0f + u)));
}

} // namespace Znt
