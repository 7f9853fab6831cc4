#pragma once

#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Znt {

// The parameter smoother of the engine's effect voices (a gain, a ratio or a delay
// gliding so that parameter changes do not click) is the DSP blocks' one-pole glide.
using Dezipper = Tamber::Dsp::OnePoleGlide;

} // namespace Znt
