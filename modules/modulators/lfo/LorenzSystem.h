#pragma once

#include "modules/modulators/lfo/ChaoticIntegration.h"

namespace Tamber::Dsp {

// The Lorenz system dx/dt = σ(y − x), dy/dt = x(r − z) − y, dz/dt = xy − bz, whose
// butterfly attractor the Lorenz LFO wanders along. Single precision throughout.
struct LorenzSystem
{
    /** Euler steps per control tick at ordinary rates. */
    static constexpr int subSteps = 32;
    /** The longest Euler step that stays on the attractor with the usual constants. */
    static constexpr float maxStep = 0.005f;
    /** Coordinates beyond this have left any attractor the settings can make. */
    static constexpr float bound = 1.0e6f;
    /** Each note begins here, near the unstable origin. */
    static constexpr ChaoticState startState() noexcept { return {0.5f, 0.5f, 0.5f}; }
    /** System time per cycle of the LFO's rate. */
    static constexpr float timeScale = 1.0f;
    /** The LFO shows x and y. */
    static constexpr int numOutputs = 2;
    static float coordinate(const ChaoticState& s, unsigned output) noexcept { return output == 0 ? s.x : s.y; }

    float sigma = 10.0f;
    float r = 28.0f;
    float b = 8.0f / 3.0f;

    /** The three constants (σ, r, b) from the settings. */
    void setCoefficients(float first, float second, float third) noexcept
    {
        sigma = first;
        r = second;
        b = third;
    }

    /** One Euler step of h, every derivative from the state before it. */
    ChaoticState step(const ChaoticState& s, float h) const noexcept
    {
        return {s.x + h * sigma * (s.y - s.x), s.y + h * (s.x * r - s.y - s.x * s.z), s.z + h * (s.x * s.y - b * s.z)};
    }
};

} // namespace Tamber::Dsp
