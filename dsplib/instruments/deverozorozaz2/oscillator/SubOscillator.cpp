#include "dsplib/instruments/deverozorozaz2/oscillator/SubOscillator.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/filters/SectionDesign.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorSineTable.h"

namespace Fenn::Q7M {

void SubOscillator::reset(std::int32_t newShape, float sampleRate) noexcept
{
    shape = std::clamp(newShape, 0, static_cast<std::int32_t>(SineMinus2));
    rate = sampleRate;
    steps.reset();
    steps.previousPhase = 0.0f;
    offset = 0.0f;
    offsetStep = shape == SineMinus2 ? 0.25f : 0.5f;
    previousPhase = 0.0f;
    timeSinceFirst = 0.0f;
    timeToFall = -1.0f;
    pulseState = 0;
    parity = 0;
    z1a = z2a = z1b = z2b = 0.0f;
    lastHz = -1.0f;
}

void SubOscillator::setLowpass(float hz) noexcept
{
    // Nothing to design before the stream rate is known.
    if (hz == lastHz || !(rate > 0.0f))
        return;
    lastHz = hz;
    const float w = 2.0f * 3.14159265f * hz / rate;
    const float alpha = std::sin(w) / 1.4f;
    const auto c = Tamber::Dsp::cookbookLowPass(std::cos(w), alpha).normalisedByReciprocal();
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;
}

void SubOscillator::changeLevel(float newLevel, float fraction) noexcept
{
    // The level itself is the step state, so the ring settles exactly on it.
    steps.insertStep(std::clamp(fraction, 0.0f, 1.0f), newLevel - steps.level);
    steps.level = newLevel;
}

void SubOscillator::crossPulse(std::int32_t crossing, float n, float f) noexcept
{
    const float at = static_cast<float>(crossing) / n;
    if (pulseState == 0)
    {
        timeSinceFirst = -at;
        pulseState = 1;
    }
    else if (pulseState == 1)
    {
        changeLevel(1.0f, f);
        // Half the measured period after this rise, counted from the sample's end.
        timeToFall = (at + timeSinceFirst) * 0.5f - f;
        pulseState = 2;
    }
}

float SubOscillator::lowpass(float x, float& z1, float& z2) const noexcept
{
    const float w = x - a1 * z1 - a2 * z2;
    const float y = b0 * w + b1 * z1 + b2 * z2;
    z2 = z1;
    z1 = w;
    return y;
}

float SubOscillator::process(std::int32_t crossing, std::int32_t n, float phase) noexcept
{
    if (isSine())
    {
        if (phase < previousPhase)
        {
            offset += offsetStep;
            if (offset > 0.9f)
                offset = 0.0f;
        }
        previousPhase = phase;
        const float a = offsetStep * phase + offset;
        return OscillatorSineTable::lookup(static_cast<float>(OscillatorSineTable::size) * a);
    }

    const float nf = static_cast<float>(n);
    if (crossing >= 0)
    {
        const float f = 1.0f - static_cast<float>(crossing) / nf;
        switch (shape)
        {
        case SquareMinus1: changeLevel(steps.level <= 0.0f ? 1.0f : -1.0f, f); break;
        case PulseMinus1: crossPulse(crossing, nf, f); break;
        case SquareMinus2:
            if (parity == 0)
                changeLevel(steps.level <= 0.0f ? 1.0f : -1.0f, f);
            parity ^= 1;
            break;
        case PulseMinus2:
            if (parity == 0)
                crossPulse(crossing, nf, f);
            parity ^= 1;
            break;
        default: break;
        }
    }
    // The time to the fall counts from the end of this sample: once it is not ahead any
    // more the fall lies -timeToFall samples back, which keeps the pulse exactly half a
    // measured period wide (testing "below 1" would close it one sample early).
    if ((shape == PulseMinus1 || shape == PulseMinus2) && pulseState == 2 && timeToFall <= 0.0f)
    {
        changeLevel(-1.0f, -timeToFall);
        timeToFall = -2.0f;
        pulseState = 0;
    }
    const float sub = steps.take();
    timeSinceFirst += 1.0f;
    timeToFall -= 1.0f;
    return lowpass(lowpass(sub, z1a, z2a), z1b, z2b);
}

} // namespace Fenn::Q7M
