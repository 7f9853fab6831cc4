/*
 * Turns an oscillator phase into the classic shapes by feeding jumps and slopes to a step buffer.
 * select picks the functions and settings from the shape and P1; the chosen generator then calls
 * stepTo for a jump or addRamp for a continuous move, stores the phase as previousPhase and
 * returns take. Since take advances the ring, a buffer needs one generator call per sample.
 * Dividing the phase past an edge by the increment gives the jump's age in samples, so the
 * increment must be above zero.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/ClassicShapes.h"

#include <algorithm>
#include <cmath>

#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorSineTable.h"

namespace Fenn::Q7M {

namespace {

// Falls cubically from 101 at P1 0 through 13.5 at 0.5 to 1, the unbent slope, at P1 1.
float slopeFactor(float p1) noexcept
{
    const float u = 1.0f - p1;
    return 100.0f * u * u * u + 1.0f;
}

/** The falling sine without interpolation: the classic sine reads whole entries. */
float sineEntry(float phase) noexcept
{
    auto i = static_cast<std::int32_t>(phase * static_cast<float>(OscillatorSineTable::size));
    // A phase of exactly 1 would index one past the last entry.
    i = std::clamp(i, 0, OscillatorSineTable::size - 1);
    return OscillatorSineTable::entry(i);
}

} // namespace

void ClassicShapes::bilinearSettings(float h, float* settings) noexcept
{
    // h must stay below 1: at 1 the inner quotient is -1 and the outer divisor becomes zero.
    const float l = 1.0f / (h / (-2.0f * (1.0f - h) - h) + 1.0f);
    settings[0] = l;
    settings[1] = h;
    settings[2] = l * h;
    settings[3] = 1.0f - h;
}

ClassicShapes::Selection ClassicShapes::select(std::int32_t shape, float p1) noexcept
{
    Selection s;
    const bool bent = p1 < 1.0f;
    switch (shape)
    {
    case Saw:
        s.main = bent ? &bentSaw : &saw;
        s.plain = &saw;
        s.settings[0] = slopeFactor(p1);
        break;
    case Square:
        s.main = bent ? &threeLevelSquare : &square;
        s.plain = &square;
        s.settings[0] = p1 * 0.5f;
        s.subThreshold = 0.25f;
        break;
    case Pulse:
        s.main = s.plain = &pulse;
        s.settings[0] = p1;
        break;
    case SawPlusPulse1:
        s.main = s.plain = &sawPlusPulse;
        s.settings[0] = p1;
        break;
    case SawTimesPulse2:
    case SawTimesPulse3:
    case SawTimesPulse4:
        s.main = s.plain = &sawTimesPulse;
        s.settings[0] = p1;
        s.outputGain = 2.0f;
        // Entries 4, 5 and 6 become ratios 2, 3 and 4, so they must stay consecutive in the enum.
        s.gateRatio = static_cast<float>(shape - SawTimesPulse2 + 2);
        break;
    case Triangle:
        s.main = bent ? &bentTriangle : &triangle;
        s.plain = &triangle;
        s.settings[0] = slopeFactor(p1);
        break;
    case Sine:
    {
        const float u = 1.0f - p1;
        const float bend = 400.0f - 399.0f * (1.0f - u * u * u);
        // P1 1 gives bend 1 and so h 1, where l divides by zero; close to it the plain sine, which
        // reads no settings, is chosen.
        s.main = bend > 1.01f ? &bentSine : &sine;
        s.plain = &sine;
        bilinearSettings(1.0f / bend, s.settings.data());
        break;
    }
    default:
        // The models bring their own waves; their output is doubled.
        s.outputGain = 2.0f;
        break;
    }
    return s;
}

float ClassicShapes::bentSaw(BandLimitedStepBuffer& b, const float* settings, float phase, float increment) noexcept
{
    if (phase < b.previousPhase)
    {
        b.stepTo(phase / increment, -1.0f);
    }
    else
    {
        // The wave climbs from -1 to 0, rests there, then climbs to 1 at the cycle's end. At k
        // 13.5 the rest runs from phase 0.037 to 0.963; at k 1 it vanishes and the plain saw is
        // left.
        const float k = settings[0];
        float v = 0.0f;
        if (phase < 0.5f)
        {
            const float d = k * phase;
            v = d < 0.5f ? 2.0f * d - 1.0f : 0.0f;
        }
        else
        {
            const float d = 1.0f - k * (1.0f - phase);
            v = d >= 0.5f ? 2.0f * d - 1.0f : 0.0f;
        }
        b.addRamp(v);
    }
    b.previousPhase = phase;
    return b.take();
}

float ClassicShapes::square(BandLimitedStepBuffer& b, const float*, float phase, float increment) noexcept
{
    if (phase >= 0.5f && b.previousPhase < 0.5f)
    {
        b.stepTo((phase - 0.5f) / increment, 1.0f);
        // insertStep moves the level by slightly less than the height; pinning it keeps the next
        // step a full 2 high.
        b.level = 1.0f;
    }
    else if (phase < 0.5f && b.previousPhase >= 0.5f)
    {
        b.stepTo(phase / increment, -1.0f);
        b.level = -1.0f;
    }
    b.previousPhase = phase;
    return b.take();
}

float ClassicShapes::threeLevelSquare(BandLimitedStepBuffer& b, const float* settings, float phase,
                                      float increment) noexcept
{
    // w is the width of the -1 and +1 parts, each followed by a zero part: P1 0.5 gives four
    // quarters. The level, pinned after a step, is the state: an edge steps once, and a part that
    // falls between two samples is jumped over.
    const float w = settings[0];
    if (phase < w)
    {
        if (b.level > -1.0f)
        {
            b.stepTo(phase / increment, -1.0f);
            b.level = -1.0f;
        }
    }
    else if (phase < 0.5f)
    {
        if (b.level < 0.0f)
        {
            b.stepTo((phase - w) / increment, 0.0f);
            b.level = 0.0f;
        }
    }
    else if (phase < 0.5f + w)
    {
        if (b.level < 1.0f)
        {
            b.stepTo((phase - 0.5f) / increment, 1.0f);
            b.level = 1.0f;
        }
    }
    else if (phase > 0.5f + w && b.level > 0.0f)
    {
        b.stepTo((phase - 0.5f - w) / increment, 0.0f);
        b.level = 0.0f;
    }
    b.previousPhase = phase;
    return b.take();
}

float ClassicShapes::pulse(BandLimitedStepBuffer& b, const float* settings, float phase, float increment) noexcept
{
    const float c = settings[0];
    // A width at or below 0.001 would be a pulse narrower than any sample: no steps at all.
    if (phase < b.previousPhase)
    {
        if (c > 0.001f)
            b.stepTo(phase / increment, -1.0f);
    }
    else if (phase > c && c > 0.001f && b.level < 1.0f)
    {
        // The level is left unpinned, so the test can hold for further samples, which add the
        // remainder.
        b.stepTo((phase - c) / increment, 1.0f);
    }
    b.previousPhase = phase;
    return b.take();
}

float ClassicShapes::sawPlusPulse(BandLimitedStepBuffer& b, const float* settings, float phase,
                                  float increment) noexcept
{
    const float c = settings[0];
    if (phase < b.previousPhase)
    {
        b.stepTo(phase / increment, -2.0f);
        b.extraLevel = -1.0f;
        b.extraPhase = phase;
    }
    else
    {
        const float s = 2.0f * phase - 1.0f;
        const float q = phase;
        if (b.extraPhase > q)
        {
            b.extraLevel = -1.0f;
            b.stepTo(q / increment, s + b.extraLevel);
        }
        else if (b.extraLevel < 1.0f && q > c)
        {
            b.extraLevel = 1.0f;
            // The target holds both parts, so the saw's own advance since the last sample goes
            // into the step as well.
            b.stepTo((q - c) / increment, s + b.extraLevel);
        }
        else
        {
            b.extraLevel = q > c ? 1.0f : -1.0f;
            b.addRamp(s + b.extraLevel);
        }
        b.extraPhase = q;
    }
    b.previousPhase = phase;
    return b.take() * 0.5f;
}

float ClassicShapes::sawTimesPulse(BandLimitedStepBuffer& b, const float* settings, float phase,
                                   float increment) noexcept
{
    const float c = settings[0];
    const float n = b.gateRatio;
    const float scaled = n * phase;
    // With n 2, phase 0.7 gives 1.4 and q 0.4. The gate phase runs n times as fast, hence n *
    // increment in the step ages below.
    const float q = scaled - std::floor(scaled);
    if (phase < b.previousPhase)
    {
        b.stepTo(phase / increment, 0.0f);
        b.extraLevel = 0.0f;
    }
    else
    {
        const float s = 2.0f * phase - 1.0f;
        if (b.extraPhase > q)
        {
            // The gate cycle restarted: the gate closes exactly there.
            b.stepTo(q / (n * increment), 0.0f);
            b.extraLevel = 0.0f;
        }
        else if (b.extraLevel < 1.0f && q > c)
        {
            b.stepTo((q - c) / (n * increment), s);
            b.extraLevel = 1.0f;
        }
        else
        {
            b.extraLevel = q > c ? 1.0f : 0.0f;
            b.addRamp(s * b.extraLevel);
        }
    }
    // Stored on the wrap path too: otherwise the next sample would find the old, higher gate phase
    // and close the gate a second time.
    b.extraPhase = q;
    b.previousPhase = phase;
    return b.take();
}

float ClassicShapes::triangle(BandLimitedStepBuffer& b, const float*, float phase, float) noexcept
{
    b.addRamp(phase < 0.5f ? 4.0f * phase - 1.0f : 1.0f - 4.0f * (phase - 0.5f));
    b.previousPhase = phase;
    return b.take();
}

float ClassicShapes::bentTriangle(BandLimitedStepBuffer& b, const float* settings, float phase, float) noexcept
{
    // The wave reaches zero 1 / (4k) of a cycle away from a peak, 0.0185 at k 13.5, and rests
    // there until it nears the next one.
    const float k = settings[0];
    float v = 0.0f;
    if (phase < 0.25f)
        v = std::min(0.0f, 4.0f * k * phase - 1.0f);
    else if (phase < 0.5f)
        v = std::max(0.0f, 1.0f - 4.0f * k * (0.5f - phase));
    else if (phase < 0.75f)
        v = std::max(0.0f, 1.0f - 4.0f * k * (phase - 0.5f));
    else
        v = std::min(0.0f, 4.0f * k * (1.0f - phase) - 1.0f);
    b.addRamp(v);
    b.previousPhase = phase;
    return b.take();
}

float ClassicShapes::sine(BandLimitedStepBuffer& b, const float*, float phase, float) noexcept
{
    b.addRamp(sineEntry(phase));
    b.previousPhase = phase;
    return b.take();
}

float ClassicShapes::bentSine(BandLimitedStepBuffer& b, const float* settings, float phase, float) noexcept
{
    const float a = sineEntry(phase);
    // The curve bends the distance from the peak, so 0 and 1 stay put while values between sink:
    // with h 0.0025 a level of 0.5 becomes about 0.00125.
    const float v = 1.0f - bilinear(settings, 1.0f - std::fabs(a));
    b.addRamp(a < 0.0f ? -v : (a > 0.0f ? v : 0.0f));
    b.previousPhase = phase;
    return b.take();
}

} // namespace Fenn::Q7M
