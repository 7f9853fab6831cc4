/*
 * Mixes the input to mono, writes it into one delay line and reads it back with three moving taps
 * that form a stereo chorus. Apart from Rate, a parameter change stores a target: width and mix
 * glide per sample while `changed` is set, whereas depth, delay and shimmer glide in
 * controlUpdate, which process runs once every 64 samples to give the taps new ramps. The line has
 * to be prepared before the taps are placed on it. In each sample the taps are read before the
 * write, since their sum is also the feedback.
 */
#include "dsplib/effects/modulation/Ensemble.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/ModulationSilence.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeLfoRate ensembleRateType("Hz", 0.01f, 10.0f);
const kxParameterTypeSquared ensembleMillisecondsType("%.2f", "ms", 0.0f, 24.0f);
using EffectParameterTypes::percentType;

const kxParameterInfo ensembleParameters[Ensemble::NumParameters] = {
    {"Rate", "Rate", &ensembleRateType, nullptr, 0, 0, 0.5f, 0},
    {"Depth", "Depth", &ensembleMillisecondsType, nullptr, 1, 0, 0.5f, 0},
    {"Delay", "Delay", &ensembleMillisecondsType, nullptr, 2, 0, 0.0f, 0},
    {"Shimmer", "Shimmer", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"Width", "Width", &percentType, nullptr, 4, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 5, 0, 0.75f, 0},
};

/** A parabolic sine of peak 0.25 over a phase in (-1, 1]. */
float parabola(float phase) noexcept
{
    // Zero at phase 0 and at both ends, so the wrap from 1 to -1 makes no jump; phase -0.5 gives
    // -0.25.
    return (1.0f - std::abs(phase)) * phase;
}

float ensembleWrapPhase(float phase) noexcept
{
    // One subtraction is enough for the tap offsets: 1 + 1.27 = 2.27 becomes 0.27.
    return phase > 1.0f ? phase - 2.0f : phase;
}

} // namespace

Ensemble::Ensemble(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(ensembleParameters, NumParameters, NumParameters);
}

Ensemble::~Ensemble() = default;

bool Ensemble::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    line.prepare(DelayLineBuffer::samplesIn(lineSeconds, sampleRate));
    for (Line::SlidingTap& tap : taps)
        tap.restart(std::min(100, std::max(line.length() - 1, 0)), 0.0f);
    phase = 0.0f;
    // The countdown is decremented before it is tested, so the first sample already plans the
    // taps.
    countdown = 1;

    reapplyParameters(NumParameters);
    // These start on their targets, so a new sample rate causes no glide from delays counted at
    // the old one.
    depth = depthTarget;
    delay = delayTarget;
    shimmer = shimmerTarget;
    width.jump();
    // The wet path fades in.
    mix.fadeIn();
    changed = true;
    return true;
}

void Ensemble::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Rate:
        increment = Line::phaseIncrement(ensembleRateType.normalisedToValue(x), invSampleRate, controlPeriod);
        return;
    case Depth:
        depthTarget = Line::millisecondsToSamples(ensembleMillisecondsType.normalisedToValue(x), sampleRate);
        break;
    case Delay:
        // A thousandth of a sample keeps the shortest tap from rounding onto the sample being written.
        delayTarget = Line::millisecondsToSamples(ensembleMillisecondsType.normalisedToValue(x), sampleRate) + 0.001f;
        break;
    case Shimmer: shimmerTarget = 0.1f * x; break;
    case Width: width.target = 1.5f * x; break;
    // The wet gain acts at the line's input, so sound already in the line is not rescaled. Mix
    // 0.75 gives dry 0.4375 and wet 0.140625.
    case Mix: mix.set(1.0f - x * x, 0.3f * x - 0.15f * x * x); break;
    default: return;
    }
    changed = true;
}

float Ensemble::tapDelay(std::int32_t t) const noexcept
{
    const Line::SlidingTap& tap = taps[t];
    // Larger places hold older samples. With length 2400, write place 2390 and read place 10,
    // -2380 wraps to a delay of 20.
    std::int32_t d = tap.readIndex - line.writeIndex();
    if (d < 0)
        d += line.length();
    return static_cast<float>(d) + tap.fraction;
}

void Ensemble::controlUpdate() noexcept
{
    // Capped at 1 so that a large step lands on the target instead of passing it.
    const float glide = std::min(1.0f, 10.0f * smoothingStep);
    depth += (depthTarget - depth) * glide;
    delay += (delayTarget - delay) * glide;
    shimmer += (shimmerTarget - shimmer) * glide;

    phase = ensembleWrapPhase(phase + increment);
    const float phases[numTaps] = {phase, ensembleWrapPhase(phase + 0.64f), ensembleWrapPhase(phase + 1.27f)};
    constexpr float pi = std::numbers::pi_v<float>;
    const float h = shimmer;
    const float d = depth;
    // With depth and delay at 24 ms and shimmer at its full 0.1, the longest target is 0.9 * 24 +
    // 24 = 45.6 ms, inside the 50 ms line. Whole multiples of pi bring the shimmer sine to zero at
    // both phase ends, so it wraps without a jump.
    taps[0].target = d * (0.45f + parabola(phases[0]) + h * (1.0f + std::sin(5.0f * pi * phases[0]))) + delay;
    taps[1].target = d * (0.4f + parabola(phases[1]) + h * (1.0f + std::sin(6.0f * pi * phases[1]))) + 0.9f * delay;
    taps[2].target = d * (0.35f + parabola(phases[2]) + h * (1.0f + std::sin(7.0f * pi * phases[2]))) + 1.1f * delay;

    for (Line::SlidingTap& tap : taps)
    {
        // Over the next 64 samples the delay slides linearly to its target, never
        // growing by more than a sample per sample (the read pointer never moves back).
        const float present = tapDelay(static_cast<std::int32_t>(&tap - taps));
        // An increment of -1 keeps pace with the write place and holds the delay. Going from 100
        // to 132 gives 32 / 64 - 1 = -0.5; going to 300 hits the cap of 0, and the delay grows by
        // only 64 in this period.
        tap.increment = std::min(0.0f, (tap.target - present) / static_cast<float>(controlPeriod) - 1.0f);
        assert(tap.target < static_cast<float>(line.length() - 1));
    }
}

void Ensemble::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                       std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, changed))
        return;

    if (line.passesDry(io))
        return;
    const auto [inL, inR, outL, outR] = io.stereo();

    bool smoothing = false;
    if (changed)
    {
        smoothing = width.startBlock(smoothingStep);
        smoothing |= mix.startBlock(smoothingStep);
        changed = smoothing;
    }
    float* buffer = line.data();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (smoothing)
        {
            width.advance();
            mix.advance();
        }
        if (--countdown <= 0)
        {
            countdown = controlPeriod;
            controlUpdate();
        }

        float values[numTaps];
        for (std::int32_t t = 0; t < numTaps; ++t)
        {
            Line::SlidingTap& tap = taps[t];
            const float* p = buffer + tap.readIndex;
            values[t] = p[0] + tap.fraction * (p[1] - p[0]);
            tap.step(line.length());
        }
        const float centre = values[0] + values[1] + values[2];
        // The sides cancel when the outputs are summed. At a width of 1 the left holds 2 *
        // values[0] + values[2], the right 2 * values[1] + values[2].
        const float side = (values[0] - values[1]) * width.current;
        const float l = inL[i];
        const float r = inR[i];
        outL[i] = mix.dry.current * l + centre + side;
        outR[i] = mix.dry.current * r + centre - side;

        // The guard lets a tap at the end read its right neighbour without a wrap test.
        line.stepWrite();
        // A fixed feedback of 0.2 of the three-tap sum; 1e-8 keeps it out of denormal numbers.
        buffer[line.writeIndex()] = finiteOrZero((l + r) * mix.wet.current + 1e-8f + 0.2f * centre);
    }
}

} // namespace Fenn::Q7M
