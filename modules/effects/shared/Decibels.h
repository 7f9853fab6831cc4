#pragma once

#include <string>

// The decibel conversions and the decibel text that the level, dynamics and
// granular modules share.
namespace Znt {

/** 10^(dB / 20); 0 below -96 dB, so that the bottom of a fader is silence. */
float decibelsToGain(float decibels) noexcept;

/** 20 log10(gain); -150 below the gain of -150 dB (3.1622776e-8), 0 and negative gains included. */
float gainToDecibels(float gain) noexcept;

/** "-6.0 dB"; "-oo" below 0.001 (-60 dB). */
std::string gainToDecibelText(float gain);

} // namespace Znt
