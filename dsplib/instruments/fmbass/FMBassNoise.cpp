#include "dsplib/instruments/fmbass/FMBassNoise.h"
#include "dsplib/core/Q7Effect.h"

#include "dsplib/effects/shared/RandomSources.h"

namespace Fenn::Q7M {

void FMBassNoise::reset(std::int32_t colour_, float fs) noexcept
{
    colour = colour_;
    b0 = b1 = b2 = a = b = c = d = 0.0f;
    coefficientA = Q7Effect::onePoleCoefficient(10900.0f / fs);
    coefficientC = Q7Effect::onePoleCoefficient(2570.0f / fs);
    coefficientB = Q7Effect::onePoleCoefficient(414.0f / fs);
    coefficientD = Q7Effect::onePoleCoefficient(20000.0f / fs);
}

float FMBassNoise::next() noexcept
{
    const float r = randomBipolar();
    switch (colour)
    {
    case Pink:
        b0 = 0.99765f * b0 + 0.0990460f * r;
        b2 = 0.57f * b2 + 1.0526913f * r;
        b1 = 0.963f * b1 + 0.2965164f * r;
        return 0.312f * (b0 + b1 + b2 + 0.1848f * r);
    case Blue:
        a += (r - a) * coefficientA;
        c += (r - c) * coefficientC;
        b += (r - b) * coefficientB;
        return 2.0808096f * (r - a) + 0.34130466f * (r - c) + 0.16313572f * (r - b) + 0.13530478f * r;
    case Violet:
        d += (r - d) * coefficientD;
        return 5.8f * (r - d);
    default: return r;
    }
}

} // namespace Fenn::Q7M
