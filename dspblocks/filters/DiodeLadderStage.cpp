/*
 * Resets a stage's state and derives alpha from its cutoff, leaving the coupling coefficients
 * untouched.
 */
#include "dspblocks/filters/DiodeLadderStage.h"

#include <cmath>

namespace Fenn::Q7M {

bool DiodeLadderStage::init(float rate) noexcept
{
    sampleRate = rate;
    halfPeriod = 1.0f / (2.0f * rate);
    z1 = 0.0f;
    feedback = 0.0f;
    outputs.clear();
    return true;
}

void DiodeLadderStage::setCutoff(float hz) noexcept
{
    if (hz == cutoff)
        return;
    cutoff = hz;
    updateCoefficients();
}

bool DiodeLadderStage::updateCoefficients() noexcept
{
    // At a quarter of the rate g is 1 and alpha 0.5.
    const float g = std::tan(6.2831855f * cutoff * halfPeriod);
    alpha = g / (1.0f + g);
    return true;
}

} // namespace Fenn::Q7M
