#pragma once

#include "dspblocks/smoothing/BlockRamp.h"

namespace Fenn::Q7M {

/** The modulation effects' block-smoothed gains and times: the DSP blocks' linear block ramp. */
using BlockSmoothedValue = BlockRamp;

} // namespace Fenn::Q7M
