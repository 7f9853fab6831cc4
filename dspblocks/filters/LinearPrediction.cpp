/*
 * Turns a block, or an autocorrelation already at hand, into reflection coefficients and a gain.
 * Both entry points limit the order and then share levinsonDurbin, which raises the predictor one
 * order per pass.
 */
#include "dspblocks/filters/LinearPrediction.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

namespace {

constexpr float silence = 1e-20f;

int limitOrder(int order) noexcept
{
    // Past 127 the fixed arrays below would overrun.
    return std::clamp(order, 0, maxPredictionOrder);
}

float levinsonDurbin(float* k, int order, const float* r) noexcept
{
    // Raising lag 0 by 0.1 % acts like a little added white noise and keeps the recursion better
    // conditioned. For r = {1, 0.5} and order 1, k is -0.4995 and the gain about 0.867.
    float error = r[0] * 1.001f;
    if (order < 1)
        return error < silence ? 0.0f : std::sqrt(error);

    float a[maxPredictionOrder + 1] = {};
    float previous[maxPredictionOrder + 1] = {};
    for (int j = 0; j < order; ++j)
    {
        if (std::fabs(error) < silence)
            return 0.0f;
        float sum = r[j + 1];
        for (int i = 0; i < j; ++i)
            sum += a[i] * r[j - i];
        const float kj = -sum / error;
        k[j] = kj;
        // The update pairs a[i] with a[j - 1 - i], so it needs a copy of the terms it overwrites.
        std::copy_n(a, j, previous);
        a[j] = kj;
        for (int i = 0; i < j; ++i)
            a[i] = previous[i] + kj * previous[j - 1 - i];
        error *= 1.0f - kj * kj;
    }
    return error < silence ? 0.0f : std::sqrt(error);
}

} // namespace

float computeReflectionCoefficients(float* coefficients, int order, const float* samples, int n) noexcept
{
    order = limitOrder(order);
    float r[maxPredictionOrder + 1] = {};
    for (int lag = 0; lag <= order; ++lag)
    {
        float sum = 0.0f;
        for (int j = 0; j + lag < n; ++j)
            sum += samples[j] * samples[j + lag];
        r[lag] = sum;
    }
    return levinsonDurbin(coefficients, order, r);
}

float reflectionCoefficientsFromAutocorrelation(float* coefficients, int order, const float* autocorrelation) noexcept
{
    return levinsonDurbin(coefficients, limitOrder(order), autocorrelation);
}

} // namespace Fenn::Q7M
