/*
 * Turns corners in Hz into the share and pole that each one-pole recursion runs on; the corners
 * themselves are kept, so that setRate can work both pairs out again.
 */
#include "dsplib/effects/reverb/ReverbInputFilters.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

float ReverbInputFilters::coefficientFor(float hz, float sampleRate) noexcept
{
    // Written negated so that a NaN rate lands here too.
    if (!(sampleRate > 0.0f))
        return 1.0f;
    // Held below Nyquist: at low rates the top corners would otherwise fold over.
    const float fraction = std::clamp(hz / sampleRate, 0.0f, 0.45f);
    // For 1 kHz at 48 kHz the fraction is 0.0208 and the share about 0.123, leaving a pole of
    // 0.877.
    return 1.0f - std::exp(-6.2831853f * fraction);
}

void ReverbInputFilters::setRate(float sampleRate) noexcept
{
    rate = sampleRate;
    setLowCut(lowHz);
    setHighCut(highHz);
}

void ReverbInputFilters::setLowCut(float hz) noexcept
{
    lowHz = hz;
    const float c = coefficientFor(hz, rate);
    lowCoefficient = Frame(c);
    lowPole = Frame(1.0f - c);
}

void ReverbInputFilters::setHighCut(float hz) noexcept
{
    highHz = hz;
    const float c = coefficientFor(hz, rate);
    highCoefficient = Frame(c);
    highPole = Frame(1.0f - c);
}

void ReverbInputFilters::clear() noexcept
{
    lowState = Frame(0.0f);
    highState = Frame(0.0f);
}

} // namespace Fenn::Q7M
