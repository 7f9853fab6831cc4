/*
 * Computes the stage gain, the loop factor and the four feedback weights when a parameter changes,
 * and fills them into both chains, where the per-sample code finds them.
 */
#include "modules/filters/vellum/VATarrowFilter.h"

#include <cmath>
#include <numbers>

namespace Vellum {

bool VATarrowFilter::reset(double rate) noexcept
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    for (std::size_t n = 0; n < 4; ++n)
    {
        ladder[n].reset(rate);
        matched[n].reset(rate);
    }
    taps.clear();
    return true;
}

bool VATarrowFilter::updateCoefficients() noexcept
{
    g = std::tan(2.0 * std::numbers::pi * fc * halfSamplePeriod);
    alpha = g / (1.0 + g);
    // With g = 1, alpha is 0.5, and K = 4 gives alpha0 = 1 / 1.25 = 0.8.
    alpha0 = 1.0 / (1.0 + K * alpha * alpha * alpha * alpha);
    // A stage's state reaches the ladder output through the stages after it, hence one factor of
    // alpha for each of those: 0.0625, 0.125, 0.25 and 0.5 at g = 1.
    stageFeedback = {alpha * alpha * alpha / (1.0 + g), alpha * alpha / (1.0 + g), alpha / (1.0 + g), 1.0 / (1.0 + g)};
    fillStages();
    coefficientsRate = sampleRate;
    return true;
}

void VATarrowFilter::fillStages() noexcept
{
    for (std::size_t n = 0; n < 4; ++n)
    {
        // secondMatchedRun takes ladder[0]'s alpha for every stage, so all eight must stay equal.
        ladder[n].setAlpha(alpha);
        matched[n].setAlpha(alpha);
        ladder[n].setBeta(stageFeedback[n]);
        matched[n].setBeta(stageFeedback[n]);
    }
}

void VATarrowFilter::setParameters(const FilterParams& params) noexcept
{
    const double mapped = 0.0 + (params.Q - 1.0) * 0.4444444444444444;
    if (takeIfStale(fc, params.fc, K, mapped, coefficientsRate, sampleRate))
        updateCoefficients();
    analogMatched = params.analogMatched;
    bassCompensation = params.bassCompensation;
}

void VATarrowFilter::copyCoefficientsFrom(const VATarrowFilter& other) noexcept
{
    g = other.g;
    alpha = other.alpha;
    alpha0 = other.alpha0;
    K = other.K;
    bassCompensation = other.bassCompensation;
    stageFeedback = other.stageFeedback;
    fillStages();
}

} // namespace Vellum
