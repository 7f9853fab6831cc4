/*
 * Mixes noise, sparse crackles and short bursts, then sends them down two paths with separate
 * gains: a low-pass and a pair of resonators. setParameters derives the gains and timing, while
 * render draws the random values and refreshes the tuning every eighth sample. init must precede
 * setParameters, which uses the stored rate.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/TunedNoiseModel.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

float TunedNoiseModel::Resonator::process(float input, float a, float w) noexcept
{
    // Each stage takes its input's new and previous value.
    const float x = input - w * s[3];
    // Feedback takes the fourth stage's value from the previous sample. Once a constant input has
    // settled, all four stages hold the same value, so the difference returned below cancels it.
    float in = x;
    for (std::size_t k = 0; k < 4; ++k)
    {
        s[k] += a * (in + previousInput[k] - 2.0f * s[k]);
        previousInput[k] = in;
        in = s[k];
    }
    return s[3] - s[1];
}

void TunedNoiseModel::init(float sampleRate) noexcept
{
    rate = sampleRate;
    burstScale = 6.0f * 0.33f * rate / 48000.0f;
    leftResonator = Resonator();
    rightResonator = Resonator();
    untilBurst = 0;
    burstLeft = 0;
    burstValue = 0.0f;
    // A tick of 1 makes the first render compute the coefficient and damping before the resonators
    // use them.
    tick = 1;
}

void TunedNoiseModel::setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6,
                                    float) noexcept
{
    const float h = p1 <= 0.9f ? 1.5f : 1.5f - 5.0f * (p1 - 0.9f);
    noiseLevel = 0.3f * p2;
    resonatorNoise = 0.5f * h * p2;
    const float burstShape = 1.25f - 0.5f * p6;
    burstLevel = 60.0f * p4 * burstShape;
    resonatorBurst = 0.11f * h * 60.0f * p4 * burstShape;
    threshold = 0.04f * (0.52f * p5 * p5 + 0.075f);
    // Dividing by threshold keeps the crackle peak at 5.6 p3 (1.5 - p5), however rare crackles
    // are. The 0.075 above keeps the divisor above zero.
    crackleGain = 0.14f * p3 * (1.5f - p5) * 40.0f / threshold;
    resonatorCrackle = crackleGain > 0.0f ? 1.6f * h : 0.0f;
    if (p1 < 0.8f)
    {
        resonance = 0.8f;
    }
    else
    {
        // The resonance climbs from 0.8 at p1 = 0.8 through 0.975 at 0.9 to 1 at full.
        const float u = 1.0f - 5.0f * (p1 - 0.8f);
        resonance = 0.8f + 0.2f * (1.0f - u * u * u);
    }
    const float position = p1 < 0.25f ? 1.0f : 1.0f - (p1 - 0.25f) / 0.75f;
    lowpass.setLowpass(first, 1000.0f * std::pow(16.0f, position), rate);
    const float y = std::min(1.1f * p1, 1.0f);
    weightNoise = (1.0f - y) * (1.0f - y);
    weightResonator = 2.5f * y;
    const float shaped = 1.0f - (1.0f - p6) * (1.0f - p6);
    // The longest gap runs from about 0.83 s at p6 = 0 down to 0.05 s at p6 = 1.
    interval = rate * std::exp(1.69f - 4.69f * (0.4f + 0.6f * shaped));
    if (first)
    {
        burstLeft = 0;
        burstValue = 0.0f;
    }
}

float TunedNoiseModel::render(float frequency, float& left, float& right) noexcept
{
    if (--tick <= 0)
    {
        tick = 8;
        const float u = std::min(2.0f * frequency / rate, 1.0f);
        coefficient = std::sin(1.5707964f * u);
        const float v = std::min(u, 0.5f);
        const float c = v - 0.366f;
        const float c2 = c * c;
        damping = ((20.0f * c2 + 7.0f) * c2 + 2.5f) * resonance * 1.0494f * (1.0f - v);
    }
    const float r1 = randomBipolar();
    const float r2 = randomBipolar();
    const float b = 2.0f * randomBipolar();
    // For a bipolar draw in -1..1, z is uniform in 0..1, so threshold is directly the chance of a
    // crackle per sample.
    const float z = (b + 2.0f) * 0.25f;
    const float f = (1.0f + r1) * 0.5f;
    const float g = z < threshold ? crackleGain * z : 0.0f;

    float carried = 0.0f;
    if (--untilBurst <= 0)
    {
        const float z2 = z * z;
        // One draw sets gap, height and length together, so a louder burst is followed by a longer
        // wait. The fourth power favours short gaps.
        untilBurst = static_cast<std::int32_t>(interval * z2 * z2);
        burstValue = z2 * z;
        burstLeft = static_cast<std::int32_t>(z2 * z2 * burstScale);
        carried = burstValue;
    }
    else if (burstLeft > 0)
    {
        --burstLeft;
        carried = burstValue;
    }
    const float l = carried * burstLevel;

    float l0 = noiseLevel * r1 + f * g + l;
    float r0 = noiseLevel * r2 + b * l + (1.0f - f) * g;
    lowpass.processStereoSmoothed(l0, r0, l0, r0);

    const float lr = resonatorBurst * carried;
    const float gr = resonatorCrackle * g;
    const float l1 = resonatorNoise * r1 + f * gr + lr;
    const float r1In = resonatorNoise * r2 + b * lr + (1.0f - f) * gr;
    const float resonatedLeft = leftResonator.process(l1, coefficient, damping);
    const float resonatedRight = rightResonator.process(r1In, coefficient, damping);

    left = weightNoise * l0 + weightResonator * resonatedLeft;
    right = weightNoise * r0 + weightResonator * resonatedRight;
    // The mono result is the left channel alone, not a sum of both.
    return 0.58f * left;
}

} // namespace Fenn::Q7M
