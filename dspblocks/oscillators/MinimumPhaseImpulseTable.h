#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/** Sub-sample positions and taps of the minimum-phase impulse table. */
inline constexpr std::int32_t minimumPhaseImpulsePhases = 64;
inline constexpr std::int32_t minimumPhaseImpulseTaps = 32;
/** 32 taps at 64 positions and a closing 0, so that an interpolating read at the last
    position of the last tap stays inside. */
inline constexpr std::int32_t minimumPhaseImpulseSize = minimumPhaseImpulsePhases * minimumPhaseImpulseTaps + 1;

/**
    A band-limited unit impulse that rises at once and rings out behind (minimum
    phase), for oscillators that place their edges between samples without the
    latency a symmetric impulse costs: entry p + 64 n is the impulse n + p / 64 samples
    after its event. The 32 taps of every position sum to 1 (a step settles at the same
    height whatever its sub-sample time); position 0 reads 0, 0.008204, 0.2383, 0.7953,
    0.1084, -0.3116 ... and the peak, about 0.8068, lies at tap 3, position 7.

    One constant table for the whole library, computed by the compiler.
*/
extern const std::array<float, minimumPhaseImpulseSize> minimumPhaseImpulseTable;

} // namespace Fenn::Q7M
