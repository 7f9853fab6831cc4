/*
 * Builds the waveform from its edges: process advances the phase, hands each edge to the impulse
 * ring with its age in samples and its height, and integrates what the ring returns into y.
 * setShape must come before setPhase, which works out y from saw and width. The noise is
 * crossfaded in last, so it never enters the integrator.
 */
#include "dsplib/instruments/analoguepoly/AnaloguePolySyncOscillator.h"

#include "dsplib/instruments/analoguepoly/AnaloguePolyShape.h"

namespace Fenn::Q7M {

void AnaloguePolySyncOscillator::setShape(float x) noexcept
{
    // The blend of oscillator 2 is its noise amount.
    const AnaloguePolyShape s = AnaloguePolyShape::of(x);
    noiseAmount = s.blend;
    saw = s.saw;
    width = s.width;
}

void AnaloguePolySyncOscillator::reset() noexcept
{
    ring.clear();
    pulseHigh = true;
    phase = 0.0f;
    y = 0.5f;
    output = 0.5f;
    noiseOlder = 0.0f;
    noiseNewer = 0.0f;
    // A full clock makes the first process call take a noise value at once.
    noisePhase = 1.0f;
}

void AnaloguePolySyncOscillator::setPhase(float x) noexcept
{
    phase = x;
    // The pulse flag follows the value set, or the next sample would add an edge it already shows.
    pulseHigh = x < width;
    const float h = pulseHigh ? 0.5f : -0.5f;
    y = saw * (0.5f - x) + (1.0f - saw) * h;
    output = y;
}

float AnaloguePolySyncOscillator::syncedIncrement(float f2, float f1) noexcept
{
    if (f1 <= 0.0f)
        return f2;
    // With f1 = 0.01, an f2 of 0.0105 (k = 1.05) plays at 0.01096824 and one of 0.0099 at 0.00988.
    const float k = f2 / f1;
    // A slave within a few percent of its master would only jitter: it is kept away.
    if (k > syncBelow && k < 1.0f)
        return syncBelow * f1;
    if (k >= 1.0f && k < syncAbove)
        return syncAbove * f1;
    return f2;
}

void AnaloguePolySyncOscillator::wrap(float p, float f) noexcept
{
    // When the pulse's fall and the cycle's end share a sample, the fall is still owed and goes in
    // first. For p = 1.02 and f = 0.05 the new cycle is 0.4 samples old.
    if (pulseHigh && saw < 1.0f)
        ring.add((p - width) / f, saw - 1.0f);
    phase = p - 1.0f;
    ring.add(phase / f, 1.0f);
    pulseHigh = true;
}

float AnaloguePolySyncOscillator::process(float f2, float noise, float resetPosition, bool sync, float f1) noexcept
{
    if (sync)
        f2 = syncedIncrement(f2, f1);
    if (resetPosition > -1.0f)
    {
        float p = phase + f2 * resetPosition;
        if (p >= 1.0f)
        {
            wrap(p, f2);
            p = phase;
        }
        if (pulseHigh == (p >= width))
        {
            ring.add((p - width) / f2, pulseHigh ? saw - 1.0f : 1.0f - saw);
            pulseHigh = !pulseHigh;
        }
        // The waveform jumps to its value at phase 0.
        const float h = pulseHigh ? 0.5f : -0.5f;
        ring.add(1.0f - resetPosition, 0.5f - (h * (1.0f - saw) + saw * (0.5f - p)));
        phase = (1.0f - resetPosition) * f2;
        pulseHigh = true;
    }
    else
    {
        phase += f2;
    }
    if (phase >= 1.0f)
        wrap(phase, f2);
    // Catches both directions: the phase passing width, or width moving above the phase while the
    // pulse is low.
    if (pulseHigh == (phase >= width))
    {
        ring.add((phase - width) / f2, pulseHigh ? saw - 1.0f : 1.0f - saw);
        pulseHigh = !pulseHigh;
    }
    const float p = ring.read();
    // saw * f2 is the saw's fall per sample; the leak, in proportion to f2, drains leftover offset
    // from y.
    y = y + (p - saw * f2) - 0.1f * f2 * y;
    noisePhase += noiseIncrement;
    if (noisePhase >= 1.0f)
    {
        noisePhase -= 1.0f;
        noiseOlder = noiseNewer;
        noiseNewer = noise;
    }
    const float n = noiseOlder + (noiseNewer - noiseOlder) * noisePhase;
    output = y + (n - y) * noiseAmount;
    return output;
}

} // namespace Fenn::Q7M
