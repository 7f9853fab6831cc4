#pragma once

#include <cmath>

namespace Fenn::Q7M {

// Coefficients c of the one-pole followers y += (x - y) c of the dynamics effects.

/** For a time constant of e^-exponent seconds: 1 - exp(-e^exponent / rate). The
    effects' time knobs move the exponent linearly, so the time sweeps exponentially. */
inline float exponentialTimeCoefficient(float exponent, float sampleRate)
{
    return 1.0f - std::exp(-std::exp(exponent) / sampleRate);
}

/** For a time constant of the given seconds: 1 - exp(-1 / (seconds x rate)). */
inline float timeConstantCoefficient(float seconds, float sampleRate)
{
    return 1.0f - std::exp(-1.0f / (seconds * sampleRate));
}

} // namespace Fenn::Q7M
