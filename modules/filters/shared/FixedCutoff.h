#pragma once

#include "framework/tuning/TuningScale.h"

namespace Znt {

// The cutoff law of the light filters (RC multi, two-pole, two-zero): note 127·v of
// the process-wide default tuning scale, never an instrument's, times 1.75, so the
// knob spans about 14.3 Hz to 21.95 kHz. The default scale is made on first use:
// modules using this law touch it in their constructors, never first in a render.
inline constexpr float fixedCutoffScale = 1.75f;

/** The cutoff in Hz of a normalised Cutoff value. */
inline float fixedCutoffFrequency(float value) noexcept
{
    return Tamber::TuningScale::defaultScale().noteToFrequency(value * 127.0f) * fixedCutoffScale;
}

} // namespace Znt
