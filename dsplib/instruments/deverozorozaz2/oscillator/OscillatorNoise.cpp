#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorNoise.h"

#include <algorithm>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/shared/RandomSources.h"

namespace Fenn::Q7M {

void OscillatorNoise::prepare(std::int32_t newColour, float sampleRate) noexcept
{
    colour = std::clamp(newColour, 0, static_cast<std::int32_t>(Violet));
    c10900 = Q7Effect::onePoleCoefficient(10900.0f / sampleRate);
    c2570 = Q7Effect::onePoleCoefficient(2570.0f / sampleRate);
    c414 = Q7Effect::onePoleCoefficient(414.0f / sampleRate);
    c20000 = Q7Effect::onePoleCoefficient(20000.0f / sampleRate);
}

void OscillatorNoise::clear() noexcept
{
    s0 = s1 = s2 = 0.0f;
}

float OscillatorNoise::next() noexcept
{
    return shape(randomBipolar());
}

float OscillatorNoise::shape(float w) noexcept
{
    switch (colour)
    {
    case Pink:
        s0 = 0.99765f * s0 + 0.099046f * w;
        s1 = 0.963f * s1 + 0.2965164f * w;
        s2 = 0.57f * s2 + 1.0526913f * w;
        return (0.1848f * w + s0 + s1 + s2) * 0.312f;
    case Blue:
        s0 += (w - s0) * c10900;
        s1 += (w - s1) * c414;
        s2 += (w - s2) * c2570;
        return 0.13530478f * w + 0.16313572f * (w - s1) + 0.34130466f * (w - s2) + 2.0808096f * (w - s0);
    case Violet:
        s0 += (w - s0) * c20000;
        return (w - s0) * 5.8f;
    default:
        return w;
    }
}

} // namespace Fenn::Q7M
