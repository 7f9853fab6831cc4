#pragma once

#include <cmath>

namespace Tamber::Dsp {

/** The state of a system of three coupled equations. */
struct ChaoticState
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

/**
 * Advances a chaotic system by timeStep of its own time in explicit Euler steps:
 * System::subSteps of them, or more while a step would be longer than
 * System::maxStep, where Euler diverges (at most maxSubSteps; beyond that each
 * step is held at maxStep and the system runs slower than asked). A state that
 * left the finite range, or wandered past System::bound, starts again from
 * System::startState(), so that no infinity or NaN reaches a link. A timeStep
 * that is not finite leaves the state alone. No allocation; any thread.
 */
template <class System>
void integrateGuarded(const System& system, ChaoticState& state, float timeStep) noexcept
{
    constexpr int maxSubSteps = 256;
    if (!std::isfinite(timeStep))
        return;
    int steps = System::subSteps;
    float h = timeStep / static_cast<float>(steps);
    if (std::fabs(h) > System::maxStep)
    {
        const float needed = std::ceil(std::fabs(timeStep) / System::maxStep);
        steps = needed < static_cast<float>(maxSubSteps) ? static_cast<int>(needed) : maxSubSteps;
        h = timeStep / static_cast<float>(steps);
        if (std::fabs(h) > System::maxStep)
            h = std::copysign(System::maxStep, h);
    }
    for (int i = 0; i < steps; ++i)
        state = system.step(state, h);
    const bool wandered = !(std::fabs(state.x) <= System::bound) || !(std::fabs(state.y) <= System::bound) ||
                          !(std::fabs(state.z) <= System::bound);
    if (wandered)
        state = System::startState();
}

} // namespace Tamber::Dsp
