/*
 * Turns a cutoff into the stage gain outside the per-sample path. reset clears the state but keeps
 * the old gain until updateCoefficients runs again.
 */
#include "modules/filters/vellum/VA1Filter.h"

#include <cmath>
#include <numbers>

namespace Vellum {

bool VA1Filter::reset(double rate) noexcept
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    z = 0.0;
    taps.clear();
    return true;
}

bool VA1Filter::updateCoefficients() noexcept
{
    // A cutoff at a quarter of the rate gives g = tan(π/4) = 1 and alpha = 0.5.
    const double g = std::tan(2.0 * std::numbers::pi * fc * halfSamplePeriod);
    alpha = g / (1.0 + g);
    coefficientsRate = sampleRate;
    return true;
}

void VA1Filter::setParameters(const FilterParams& params) noexcept
{
    if (!coefficientsStale(fc, params.fc, 0.0, 0.0, coefficientsRate, sampleRate))
        return;
    fc = params.fc;
    updateCoefficients();
}

} // namespace Vellum
