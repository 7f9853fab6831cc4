#pragma once

#include "modules/modulators/lfo/ChaoticIntegration.h"

namespace Tamber::Dsp {

// The Rössler system dx/dt = −y − z, dy/dt = x + ay, dz/dt = b + z(x − c), a
// single-lobed spiral with occasional excursions in z. Single precision throughout.
struct RosslerSystem
{
    /** One Euler step per control tick at ordinary rates. */
    static constexpr int subSteps = 1;
    /** The longest Euler step that stays on the attractor through the z excursions. */
    static constexpr float maxStep = 0.02f;
    /** Coordinates beyond this have left any attractor the settings can make. */
    static constexpr float bound = 1.0e6f;
    /** Each note begins here. */
    static constexpr ChaoticState startState() noexcept { return {1.0f, 1.0f, 1.0f}; }
    /** System time per cycle of the LFO's rate: the spiral turns about once. */
    static constexpr float timeScale = 2.91f;
    /** The LFO shows x, y and z − 0.5 (z rests near 0 between its excursions). */
    static constexpr int numOutputs = 3;
    static float coordinate(const ChaoticState& s, unsigned output) noexcept
    {
        return output == 0 ? s.x : output == 1 ? s.y : s.z - 0.5f;
    }

    float a = 0.15f;
    float b = 0.2f;
    float c = 10.0f;

    /** The three constants (a, b, c) from the settings. */
    void setCoefficients(float first, float second, float third) noexcept
    {
        a = first;
        b = second;
        c = third;
    }

    /** One Euler step of h, every derivative from the state before it. */
    ChaoticState step(const ChaoticState& s, float h) const noexcept
    {
        return {s.x + h * (-s.z - s.y), s.y + h * (a * s.y + s.x), s.z + h * ((s.x - c) * s.z + b)};
    }
};

} // namespace Tamber::Dsp
