#pragma once

namespace Fenn::Q7M {

/** Two oscillator state values of the frequency shifter, cleared from its stream set-up. */
struct PhaseState
{
    double values[2] = {0.0, 0.0};

    void reset() noexcept { values[0] = values[1] = 0.0; }
};

} // namespace Fenn::Q7M
