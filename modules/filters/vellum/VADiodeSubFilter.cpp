/*
 * Steps a trapezoidal one-pole whose effective input blends the signal, the next stage's feedback
 * and its own state, so the feedback must be set before processSample runs.
 */
#include "modules/filters/vellum/VADiodeSubFilter.h"

#include <cmath>
#include <numbers>

namespace Vellum {

bool VADiodeSubFilter::reset(double rate) noexcept
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    z = 0.0;
    taps.clear();
    return true;
}

bool VADiodeSubFilter::updateCoefficients() noexcept
{
    const double g = std::tan(2.0 * std::numbers::pi * fc * halfSamplePeriod);
    coefficients.alpha = g / (1.0 + g);
    coefficientsRate = sampleRate;
    return true;
}

FilterTaps& VADiodeSubFilter::processSample(double input) noexcept
{
    const Coefficients& c = coefficients;
    const double i = input * c.gamma + feedback + (feedback * c.delta + z) * c.beta * c.epsilon;
    // With a0 = 1, alpha = 0.5, z = 0 and i = 1, v and lp are 0.5 and z becomes 1; a second i of 1
    // gives lp = 1, the settled value.
    const double v = (c.a0 * i - z) * c.alpha;
    const double lp = z + v;
    taps[LPF1] = lp;
    z = v + lp;
    taps[HPF1] = i - lp;
    taps[ANM_LPF1] = taps[HPF1] * c.alpha + lp;
    return taps;
}

void VADiodeSubFilter::setParameters(const FilterParams& params) noexcept
{
    if (!coefficientsStale(fc, params.fc, 0.0, 0.0, coefficientsRate, sampleRate))
        return;
    fc = params.fc;
    updateCoefficients();
}

} // namespace Vellum
