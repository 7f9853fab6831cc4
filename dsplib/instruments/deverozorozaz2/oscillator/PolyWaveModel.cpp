/*
 * Sums a small stack of detuned saw or square voices into a stereo pair and a mono mix. init sets
 * the rate and waveform, which setParameters relies on; a call with first set then fixes the voice
 * count and clears those voices. render refreshes pitch, drift and level on every fourth sample
 * through updateVoice, and runs the waveforms on every sample. The starting flag makes the first
 * refresh jump to its targets instead of gliding.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/PolyWaveModel.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

constexpr float detune[] = {0.9715319f, 1.0293022f, 0.9788547f, 1.021602f,
                            0.9862327f, 1.0139595f, 0.9609279f, 1.0139595f};
// Ranks the voices for octave raising: the higher the rank, the sooner a voice is lifted as a3
// grows. Voice 5, with rank 7, goes first.
constexpr std::int32_t octaveOrder[] = {0, 1, 5, 6, 4, 7, 2, 3};
constexpr float lefts[] = {1.7f, 0.0f, 0.0f, 1.7f, 1.7f, 0.0f, 0.0f, 1.7f};
constexpr float rights[] = {0.0f, 1.7f, 1.7f, 0.0f, 0.0f, 1.7f, 1.7f, 0.0f};
constexpr float weightDecay = 0.8145062f;

} // namespace

float PolyWaveModel::leftGain(std::int32_t i) noexcept
{
    return lefts[i];
}

float PolyWaveModel::rightGain(std::int32_t i) noexcept
{
    return rights[i];
}

void PolyWaveModel::init(float sampleRate, bool squareVoices) noexcept
{
    rate = sampleRate;
    square = squareVoices;
    gain = 1.0f;
    starting = true;
    tick = 1;
    smoothing = Q7Effect::onePoleCoefficient(10.0f / rate);
    // Used once per 4 samples, unlike smoothing, which render applies on every sample.
    levelCoefficient = Q7Effect::onePoleCoefficient(10.0f / (rate / 4.0f));
    incrementCoefficient = Q7Effect::onePoleCoefficient(100.0f / (rate / 4.0f));
}

void PolyWaveModel::setParameters(bool first, float a1, float a2, float a3, float a4, float a5, float a6,
                                  float) noexcept
{
    const float maximum = square ? 4.0f : 6.0f;
    if (first)
    {
        // The 1.1 keeps the top of the range from rounding up to an extra voice: at a1 = 1, saws
        // give 4 + 2 = 6 and squares 2 + 2 = 4.
        count = std::clamp(static_cast<std::int32_t>((maximum - 1.1f) * a1) + 2, 2, maximumVoices);
        for (std::int32_t i = 0; i < count; ++i)
        {
            Voice& v = voices[static_cast<std::size_t>(i)];
            v = Voice();
            v.pos = static_cast<float>(i - 3) / 3.0f;
            v.driftBase = randomUnipolar();
            const float r = randomUnipolar();
            // Squares start in their high half.
            v.phase = square ? 0.49f * r : r;
            // Has to agree with a start phase below 0.5, or squareSample would wait for the wrong
            // edge.
            v.high = true;
        }
        starting = true;
    }
    driftRate = 0.375f * std::exp2(7.5f * a4) / rate;
    driftDepth = a5 * a5 * a5;
    pulseFactor = 0.25f * std::exp2(4.1667f * a6);
    // More voices get less gain in steps of two: six voices give 0.5 * 0.8^3 = 0.256.
    const float normalisation = 0.5f * std::pow(0.8f, static_cast<float>(count / 2));
    gainTarget = normalisation * (a6 < 0.5f ? 1.0f : 1.0f + 2.0f * (a6 - 0.5f));
    if (first)
        gain = gainTarget;
    for (std::int32_t i = 0; i < count; ++i)
    {
        Voice& v = voices[static_cast<std::size_t>(i)];
        const std::int32_t order = octaveOrder[i];
        float octave = 1.0f;
        // At a3 = 1, ranks 6 and 7 go up two octaves and ranks 3 to 5 one octave. With six voices
        // that leaves voices 0 and 1 at the base pitch.
        if (order >= 8 - static_cast<std::int32_t>(2.1f * a3))
            octave = 4.0f;
        else if (order >= 8 - static_cast<std::int32_t>(5.1f * a3))
            octave = 2.0f;
        // a2 = 0.5 gives the table's detuning, 0 removes it and 1 doubles the deviation, taking
        // voice 0 from 0.9715 to about 0.943.
        v.ratio = (1.0f + 2.0f * (detune[i] - 1.0f) * a2) * octave;
        v.spread = 1.0f + 0.25f * driftDepth * v.pos * (v.pos + 0.01f);
    }
}

void PolyWaveModel::updateVoice(Voice& v, float pulse, float delta) noexcept
{
    bool newSegment = starting;
    if (!starting)
    {
        v.driftPhase += driftRate * 4.0f * v.driftSpeed;
        if (v.driftPhase >= 1.0f)
        {
            v.driftPhase -= std::floor(v.driftPhase);
            newSegment = true;
        }
        else if (v.driftPhase < 0.0f)
        {
            v.driftPhase += 1.0f;
        }
    }
    if (newSegment)
    {
        // The new segment starts where the last one ended, so the drift line has no jump.
        v.driftBase += v.driftDelta;
        v.driftDelta = randomUnipolar() - v.driftBase;
        v.driftSpeed = 1.5f * randomUnipolar() + 0.5f;
    }
    float w = 1.0f;
    if (pulse >= 1.0f)
    {
        // A raised cosine peaks in the middle of the drift segment. With pulse = 4 it reaches zero
        // at phases 0.25 and 0.75 and stays there outside them.
        const float g = std::clamp((v.driftPhase - 0.5f) * pulse, -1.0f, 1.0f);
        w = (1.0f + std::cos(3.14159265f * g)) * 0.5f;
    }
    // Entering or leaving pulse mode restarts the slow approach: the window's step factor begins
    // near 0.09 and climbs towards 0.5.
    if ((pulse >= 1.0f) != (v.lastPulse >= 1.0f))
        v.weight = 0.5f;
    v.lastPulse = pulse;
    v.weight *= weightDecay;
    // The smoothing starts slowly after a reset.
    v.window += (w - v.window) * (0.5f - v.weight);
    // Without pulsing the drift follows its line between -1 and 1; with pulsing it holds one value
    // for the whole segment.
    const float drift = pulse < 1.0f ? (v.driftBase + v.driftDelta * v.driftPhase) * 2.0f - 1.0f : v.driftBase;
    // The 0.25 ceiling means a voice meets at most one waveform edge per sample, which the single
    // wrap and edge tests below depend on.
    const float target = std::min(std::exp2(4.0f * drift * driftDepth * v.pos) * delta * v.spread * v.ratio, 0.25f);
    if (starting)
    {
        v.increment = target;
        v.level = v.window;
    }
    else
    {
        v.increment += (target - v.increment) * incrementCoefficient;
        v.level += (v.window - v.level) * levelCoefficient;
    }
}

// Output runs one sample late, so that a wrap can correct the samples on both sides of it. With
// phase 0.95 and increment 0.1 the phase wraps to 0.05 and t is 0.5: the held sample drops by
// 0.125 and the next rises by 0.125.
float PolyWaveModel::sawSample(Voice& v) noexcept
{
    float current = v.carry;
    float next = 0.0f;
    v.phase += v.increment;
    if (v.phase >= 1.0f)
    {
        v.phase -= 1.0f;
        const float t = v.phase / v.increment;
        current -= t * t * 0.5f;
        next = (1.0f - t) * (1.0f - t) * 0.5f;
    }
    v.carry = v.phase + next;
    return 2.0f * current - 1.0f;
}

// Uses the same one-sample delay, with the correction doubled because the step is 2 high. A fall
// with t = 0.5 turns the pair 1, -1 into 0.75, -0.75.
float PolyWaveModel::squareSample(Voice& v) noexcept
{
    const float current = v.carry;
    float out = current;
    v.phase += v.increment;
    if (v.high)
    {
        if (v.phase >= 0.5f)
        {
            const float t = (v.phase - 0.5f) / v.increment;
            out -= t * t;
            v.carry = (1.0f - t) * (1.0f - t) - 1.0f;
            v.high = false;
        }
        else
        {
            v.carry = 1.0f;
        }
    }
    else if (v.phase >= 1.0f)
    {
        v.phase -= 1.0f;
        const float t = v.phase / v.increment;
        out += t * t;
        v.carry = 1.0f - (1.0f - t) * (1.0f - t);
        v.high = true;
    }
    else
    {
        v.carry = -1.0f;
    }
    return out;
}

float PolyWaveModel::render(float frequency, float& left, float& right) noexcept
{
    gain += (gainTarget - gain) * smoothing;
    const float delta = frequency / rate;
    if (--tick <= 0)
    {
        tick = 4;
        float pulse = pulseFactor;
        for (std::int32_t i = 0; i < count; ++i)
        {
            updateVoice(voices[static_cast<std::size_t>(i)], pulse, delta);
            // Later saws get a slightly lower pulse, so their windows differ in width and some may
            // drop below 1 and stop pulsing. Squares share one value.
            if (!square)
                pulse *= 0.97f;
        }
        // Cleared after the loop, so that every voice in the stack gets its jump start.
        starting = false;
    }
    float l = 0.0f, r = 0.0f;
    for (std::int32_t i = 0; i < count; ++i)
    {
        Voice& v = voices[static_cast<std::size_t>(i)];
        const float y = (square ? squareSample(v) : sawSample(v)) * v.level * gain;
        l += y * lefts[i];
        r += y * rights[i];
    }
    left = l;
    right = r;
    return (l + r) * 0.58f;
}

} // namespace Fenn::Q7M
