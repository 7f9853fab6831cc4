/*
 * Turns cutoff and resonance into the loop gains that process uses; init changes only the rate,
 * states and outputs, so the gains need recomputing after it.
 */
#include "dspblocks/filters/TptStateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

bool TptStateVariableFilter::init(float rate) noexcept
{
    sampleRate = rate;
    halfPeriod = 1.0f / (2.0f * rate);
    s1 = s2 = 0.0f;
    outputs.clear();
    return true;
}

void TptStateVariableFilter::setCutoffQ(float hz, float r) noexcept
{
    // At 44100 Hz the limit is 21609 Hz.
    const float limited = std::min(hz, maxCutoffFraction * sampleRate);
    const float q = (r - 1.0f) * 24.293f + 0.707f;
    if (limited == cutoff && q == Q)
        return;
    cutoff = limited;
    Q = q;
    updateCoefficients();
}

bool TptStateVariableFilter::updateCoefficients() noexcept
{
    g = std::tan(6.2831855f * cutoff * halfPeriod);
    const float R2 = 1.0f / Q;
    alpha0 = 1.0f / (1.0f + R2 * g + g * g);
    // Q passes 24.9 at about r = 1.996, so only the very top of the resonance range drops R2 here.
    rho = Q > 24.9f ? g : R2 + g;
    // 1 / (g m^2) tends to 0 as the cutoff falls to 0, where the formula itself is 0 / 0.
    const float m = 0.5f * sampleRate / cutoff;
    sigma = cutoff > 0.0f ? 1.0f / (g * m * m) : 0.0f;
    return true;
}

} // namespace Fenn::Q7M
