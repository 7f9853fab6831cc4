#pragma once

#include <algorithm>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

/**
    The one-pole coefficient of the delays' cutoffs, held at Nyquist: a 20 kHz damping or
    high cut at a stream rate of 8 kHz would otherwise give a coefficient that makes the
    filter ring up without bound. Without a rate the filter is open (1).
*/
inline float onePoleCutoff(float hz, float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return 1.0f;
    return Q7Effect::onePoleCoefficient(std::clamp(hz / sampleRate, 0.0f, 0.5f));
}

} // namespace Fenn::Q7M
