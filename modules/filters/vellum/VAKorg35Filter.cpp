/*
 * Computes a low-pass and a high-pass from separate triples of one-pole stages that share one gain
 * and one loop factor, alpha0. In each section the feedback terms are taken from the stored states
 * first, then the loop input is formed, and then the core and feedback stages step.
 */
#include "modules/filters/vellum/VAKorg35Filter.h"

#include <cmath>
#include <numbers>

namespace Vellum {

bool VAKorg35Filter::reset(double rate) noexcept
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    for (VA1Filter* stage :
         {&lowPassInput, &lowPassCore, &lowPassFeedback, &highPassInput, &highPassCore, &highPassFeedback})
        stage->reset(rate);
    taps.clear();
    return true;
}

bool VAKorg35Filter::updateCoefficients() noexcept
{
    g = std::tan(2.0 * std::numbers::pi * fc * halfSamplePeriod);
    alpha = g / (1.0 + g);
    // Equals 1 / (1 - K·alpha·(1 - alpha)). Since alpha·(1 - alpha) is at most 0.25, K = 2 keeps
    // the divisor at 0.5 or more and alpha0 at 2 or less.
    alpha0 = 1.0 / (K * alpha * alpha + 1.0 - K * alpha);
    fillStages();
    coefficientsRate = sampleRate;
    return true;
}

void VAKorg35Filter::fillStages() noexcept
{
    for (VA1Filter* stage :
         {&lowPassInput, &lowPassCore, &lowPassFeedback, &highPassInput, &highPassCore, &highPassFeedback})
        stage->setAlpha(alpha);
    lowPassCore.setBeta((1.0 - alpha) * K / (1.0 + g));
    lowPassFeedback.setBeta(-1.0 / (1.0 + g));
    // No K in these two weights: the value the high-pass core receives has already been multiplied
    // by it.
    highPassCore.setBeta(-alpha / (1.0 + g));
    highPassFeedback.setBeta(1.0 / (1.0 + g));
}

FilterTaps& VAKorg35Filter::processSample(double input) noexcept
{
    const double y1 = lowPassInput.processSample(input)[ANM_LPF1];
    const double u = (lowPassFeedback.feedbackTerm() + lowPassCore.feedbackTerm() + y1) * alpha0;
    const FilterTaps& core = lowPassCore.processSample(u);
    taps[LPF2] = K * core[LPF1];
    taps[ANM_LPF2] = K * core[ANM_LPF1];
    lowPassFeedback.processSample(K * core[LPF1]);

    const double h = highPassInput.processSample(input)[HPF1];
    taps[HPF2] = (highPassFeedback.feedbackTerm() + highPassCore.feedbackTerm() + h) * alpha0 * K;
    const double coreHigh = highPassCore.processSample(taps[HPF2])[HPF1];
    highPassFeedback.processSample(coreHigh);

    // Undone only now because the feedback paths above need the K-scaled signals. At K = 0 the
    // three taps are already zero and the division is skipped.
    if (K > 0.0)
    {
        const double inverse = 1.0 / K;
        taps[LPF2] *= inverse;
        taps[ANM_LPF2] *= inverse;
        taps[HPF2] *= inverse;
    }
    return taps;
}

void VAKorg35Filter::setParameters(const FilterParams& params) noexcept
{
    const double mapped = (params.Q - 1.0) * 0.1436666666666667 + 0.707;
    if (takeIfStale(fc, params.fc, K, mapped, coefficientsRate, sampleRate))
        updateCoefficients();
}

void VAKorg35Filter::copyCoefficientsFrom(const VAKorg35Filter& other) noexcept
{
    g = other.g;
    alpha = other.alpha;
    alpha0 = other.alpha0;
    K = other.K;
    fillStages();
}

} // namespace Vellum
