#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/** Sub-sample positions and taps of the band-limited impulse table. */
inline constexpr std::int32_t bandLimitedImpulsePhases = 64;
inline constexpr std::int32_t bandLimitedImpulseTaps = 16;
/** 16 taps at 64 positions and a closing 0, so that an interpolating read at the last
    position of the last tap stays inside. */
inline constexpr std::int32_t bandLimitedImpulseSize = bandLimitedImpulsePhases * bandLimitedImpulseTaps + 1;

/**
    A unit impulse low-passed at about 0.9 of the Nyquist frequency, for oscillators and
    the decimator that place steps between samples without aliasing: entry i + 64 j is
    tap j (0..15) of the impulse centred 8 - (i + 0.5) / 64 taps into the window, that
    is, entry k stands (k - 511.5) / 64 samples from the centre. Mirror-symmetric, the
    peak 0.9081349 at entries 511 and 512, entries 0, 1023 and 1024 exactly 0, and the
    16 taps of every position summing to 0.9751 (a step made of them settles at the same
    level whatever its sub-sample time).

    One constant table for the whole library, computed by the compiler.
*/
extern const std::array<float, bandLimitedImpulseSize> bandLimitedImpulseTable;

} // namespace Fenn::Q7M
