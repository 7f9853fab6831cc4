/*
 * Turns cutoff and mapped resonance into the gains the per-sample code uses. The products in
 * deriveGains depend on g, alpha0 and rho, so they are refreshed whenever those are computed or
 * copied.
 */
#include "modules/filters/vellum/VASVFilter.h"

#include <cmath>
#include <numbers>

namespace Vellum {

bool VASVFilter::reset(double rate) noexcept
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    z1 = z2 = 0.0;
    taps.clear();
    return true;
}

bool VASVFilter::updateCoefficients() noexcept
{
    // Resonance and cutoff are both divisors in this method and must be non-zero.
    const double r = 1.0 / (2.0 * resonance);
    g = std::tan(2.0 * std::numbers::pi * fc * halfSamplePeriod);
    alpha0 = 1.0 / (1.0 + 2.0 * r * g + g * g);
    // Above 24.9 the damping goes: the filter self-oscillates.
    rho = resonance > 24.9 ? g : 2.0 * r + g;
    // At a quarter of the sample rate, ratio is 2 and g is 1, so sigma = 0.25.
    const double ratio = 0.5 * sampleRate / fc;
    sigma = 1.0 / (g * ratio * ratio);
    deriveGains();
    coefficientsRate = sampleRate;
    return true;
}

void VASVFilter::setParameters(const FilterParams& params) noexcept
{
    // No coefficient depends on this switch, so it is taken without a recompute.
    saturate = params.saturate;
    const double mapped = (params.Q - 1.0) * 2.7555555555555555 + 0.707;
    if (takeIfStale(fc, params.fc, resonance, mapped, coefficientsRate, sampleRate))
        updateCoefficients();
}

void VASVFilter::copyCoefficientsFrom(const VASVFilter& other) noexcept
{
    g = other.g;
    rho = other.rho;
    sigma = other.sigma;
    alpha0 = other.alpha0;
    deriveGains();
}

void VASVFilter::deriveGains() noexcept
{
    z1Gain = alpha0 * rho;
    bandInputGain = g * alpha0;
    bandZ1Gain = 1.0 - g * z1Gain;
}

} // namespace Vellum
