/*
 * Reads several waveforms from one phase kept in radians. The step methods take their value first
 * and then call advance, so the first sample after init is the shape at the start phase. The
 * smoothed forms step before they correct, because polyBlep needs the increment that advance has
 * just set.
 */
#include "dsplib/instruments/shared/SimpleOscillator.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

void SimpleOscillator::init(float rate, float startPhase) noexcept
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    radiansPerHz = twoPi / sampleRate;
    phase = twoPi * startPhase;
    increment = 0.0f;
}

bool SimpleOscillator::advance(float frequency) noexcept
{
    // A NaN frequency counts as 0, so the phase never becomes NaN.
    const float f = frequency > 0.0f ? std::min(frequency, 0.5f * sampleRate) : 0.0f;
    increment = f * radiansPerHz;
    phase += increment;
    if (phase < twoPi)
        return false;
    // One subtraction is enough: the clamp to half the rate keeps the increment within pi.
    phase -= twoPi;
    return true;
}

float SimpleOscillator::saw() const noexcept
{
    return 2.0f * phase / twoPi - 1.0f;
}

float SimpleOscillator::triangle() const noexcept
{
    return 2.0f * (std::fabs(2.0f * phase / twoPi - 1.0f) - 0.5f);
}

float SimpleOscillator::square() const noexcept
{
    return phase < 0.5f * twoPi ? 1.0f : -1.0f;
}

float SimpleOscillator::triangleStep(float frequency) noexcept
{
    const float value = triangle();
    advance(frequency);
    return value;
}

float SimpleOscillator::sawStep(float frequency, float* wrap) noexcept
{
    const float value = saw();
    // With phase 6.2 and increment 0.2 the phase wraps to about 0.117, so *wrap gets about 0.58
    // samples.
    if (advance(frequency) && wrap != nullptr)
        *wrap = increment > 0.0f ? phase / increment : 0.0f;
    return value;
}

float SimpleOscillator::polyBlep(float t, float dt) noexcept
{
    if (!(dt > 0.0f))
        return 0.0f;
    if (t < dt)
    {
        // Just after the edge the residual rises from -1 to 0: at t = 0 the saw's -1 becomes 0,
        // the middle of its jump.
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

float SimpleOscillator::sawBlepStep(float frequency) noexcept
{
    const float t = phase01();
    const float value = saw();
    advance(frequency);
    return value - polyBlep(t, increment / twoPi);
}

float SimpleOscillator::squareBlepStep(float frequency) noexcept
{
    const float t = phase01();
    const float value = square();
    advance(frequency);
    const float dt = increment / twoPi;
    // The falling edge lies half a cycle on, so t = 0.5 maps to position 0 there.
    float half = t + 0.5f;
    if (half >= 1.0f)
        half -= 1.0f;
    return value + polyBlep(t, dt) - polyBlep(half, dt);
}

} // namespace Fenn::Q7M
