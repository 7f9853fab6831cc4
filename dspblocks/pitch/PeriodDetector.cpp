/*
 * Estimates a period by correlating a windowed frame with later stretches of the same input. The
 * set-up sizes the buffers and fills the window once; each detection then walks the lags upwards,
 * storing correlations and judging a peak one lag after it occurs. The best peak so far sets the
 * bar for later ones.
 */
#include "dspblocks/pitch/PeriodDetector.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Fenn::Q7M {

// For n = 3 the phases are a quarter, half and three quarters of a turn, giving 0.5, 1 and 0.5.
void fillHannWindow(float* values, int n) noexcept
{
    if (n <= 0)
        return;
    // The phase adds up a single-precision step in double precision.
    const float step = 6.2831855f / static_cast<float>(n + 1);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        phase += static_cast<double>(step);
        values[i] = static_cast<float>(0.5 - 0.5 * std::cos(phase));
    }
}

PeriodDetector::~PeriodDetector() = default;

// Replaces the buffers, so a pointer from getCorrelation is dangling afterwards, and no detection
// may run meanwhile.
void PeriodDetector::setup(int length, int maxLag)
{
    length = std::max(length, 1);
    maxLag = std::max(maxLag, 1);
    frame = std::make_unique<float[]>(static_cast<std::size_t>(length));
    window = std::make_unique<float[]>(static_cast<std::size_t>(length));
    correlation = std::make_unique<float[]>(static_cast<std::size_t>(maxLag) + 1);
    windowLength = length;
    setupMaxLag = maxLag;
    fillHannWindow(window.get(), length);
}

float PeriodDetector::detectPeriod(const float* input, int minLag, int maxLag, float* confidence) noexcept
{
    // The correlation array has room for the lags given to setup, no more.
    maxLag = std::min(maxLag, setupMaxLag);
    minLag = std::max(minLag, 1);
    float period = static_cast<float>(maxLag);
    float best = 0.0f;
    if (windowLength <= 0 || minLag >= maxLag)
    {
        if (confidence)
            *confidence = 0.0f;
        return std::max(period, 0.0f);
    }
    assert(input != nullptr);

    const int n = windowLength;
    float energy = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        frame[j] = window[j] * input[j];
        energy += frame[j] * input[j];
    }
    // Silence leaves the scale at 0, so the correlations are 0 and no peak is found, without a
    // division by zero.
    const float scale = energy > 0.0f ? 1.0f / energy : energy;

    float* r = correlation.get();
    r[minLag - 1] = 0.0f;
    bool armed = false;
    for (int k = minLag; k < maxLag; ++k)
    {
        float sum = 0.0f;
        for (int j = 0; j < n; ++j)
            sum += frame[j] * input[k + j];
        const float rk = scale * sum;
        r[k] = rk;

        if (armed && r[k - 1] > rk && r[k - 1] > r[k - 2])
        {
            if (r[k - 1] > 0.7f * best)
            {
                // A parabola through the peak and its neighbours refines height and lag.
                const float g = r[k - 1];
                const float a = r[k - 2];
                const float b = rk;
                // The peak is strictly above both neighbours, so the divisor is positive. With a =
                // 0.6, g = 0.9 and b = 0.8, h is 2.5, the height becomes 0.9125 and the lag moves
                // up by 0.25.
                const float h = 1.0f / (2.0f * g - b - a);
                float refined = g + (b - a) * (b - a) * h * 0.125f;
                r[k - 1] = refined;
                const float position = static_cast<float>(k - 1) + (b - a) * h * 0.5f;
                // Only the frame is windowed and normalised, so a signal that grows can correlate
                // above 1. The stored correlation stays uncapped.
                refined = std::min(refined, 1.0f);
                // Later peaks (multiples of the period) must beat the first by a margin.
                const float weight = best == 0.0f ? 1.0f : 1.0f - 0.15f * std::log(position / period);
                if (weight * refined > best)
                {
                    period = position;
                    best = refined;
                }
            }
        }
        else if (k > minLag && rk < 0.0f)
        {
            armed = true;
        }
    }
    if (confidence)
        *confidence = best;
    return period;
}

} // namespace Fenn::Q7M
