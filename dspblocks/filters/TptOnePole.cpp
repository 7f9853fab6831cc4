/*
 * Prepares the gain G that process applies. init leaves G as it was, and setCutoff skips an
 * unchanged cutoff, so a rate change needs updateCoefficients afterwards.
 */
#include "dspblocks/filters/TptOnePole.h"

#include <cmath>

namespace Fenn::Q7M {

bool TptOnePole::init(float rate) noexcept
{
    sampleRate = rate;
    halfPeriod = 1.0f / (2.0f * rate);
    state = 0.0f;
    outputs.clear();
    return true;
}

void TptOnePole::setCutoff(float hz) noexcept
{
    if (hz == cutoff)
        return;
    cutoff = hz;
    updateCoefficients();
}

bool TptOnePole::updateCoefficients() noexcept
{
    // A cutoff at a quarter of the rate gives g = 1 and G = 0.5.
    const float g = std::tan(6.2831855f * cutoff * halfPeriod);
    G = g / (1.0f + g);
    return true;
}

} // namespace Fenn::Q7M
