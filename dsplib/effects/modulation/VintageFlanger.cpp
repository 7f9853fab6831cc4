/*
 * Runs a stereo flanger on one interleaved delay line whose two taps share a swept delay and a
 * mono feedback loop. applyParameter works in units of samples, so setStreamInfo has it run again
 * once the sample rate is known and only then resets the loop. For each sample, process writes
 * input plus feedback, moves the LFO, reads both taps, filters their sum for the next sample's
 * feedback and blends the taps with the input.
 */
#include "dsplib/effects/modulation/VintageFlanger.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/ModulationSilence.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp vintageFlangerRateType("Hz", "%.2f", 0.016f, 10.0f);
using EffectParameterTypes::percentType;
// Describes the parameter only: the threshold follows its own exponential law in applyParameter,
// so another range here would not move it.
const kxParameterTypeFloat headroomType("%.1f", "dB FS", -20.0f, 0.0f);

const kxParameterInfo vintageFlangerParameters[VintageFlanger::NumParameters] = {
    {"Rate", "Rate", &vintageFlangerRateType, nullptr, 0, 0, 0.5f, 0},
    {"Depth", "Depth", &percentType, nullptr, 1, 0, 0.5f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"Headroom", "Headroom", &headroomType, nullptr, 3, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 4, 0, 0.5f, 0},
};

// The band-pass coefficient law (16 kHz / rate) holds down to 22.05 kHz; below, the
// two-pole turns unstable (from 0.828), so lower rates keep its value.
constexpr float highestBandCoefficient = 16000.0f / 22050.0f;

} // namespace

VintageFlanger::VintageFlanger(kxDSP_Parent* parent_, kxStreamInfo* info, bool extendedFeedback)
    : DispatchedEffect(parent_, info), extended(extendedFeedback)
{
    initParameters(vintageFlangerParameters, NumParameters, NumParameters);
}

VintageFlanger::~VintageFlanger() = default;

bool VintageFlanger::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key == kxFourCC("Q7zz"))
    {
        // Caps the factor as it stands: 0.5 stays, 1.1 becomes 0.85. The next Feedback value
        // applied writes the factor anew.
        factor = std::min(factor, 0.85f);
        return true;
    }
    return Q7Effect::setData(key, data, size);
}

float VintageFlanger::lfoTarget() const noexcept
{
    // Folds phase 0..1 into a triangle 0..0.5, so the delay peaks at minimumDelay plus half of
    // sweepRange. process repeats this formula on its locals, and the two must agree.
    const float t = phase > 0.5f ? 1.0f - phase : phase;
    return minimumDelay + t * sweepRange;
}

bool VintageFlanger::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The increment and both sweep limits depend on the sample rate, so they are derived again
    // before the delay below starts from minimumDelay.
    reapplyParameters(NumParameters);
    bandState = lowState = dcState = 0.0f;
    bandCoefficient = std::min(16000.0f * invSampleRate, highestBandCoefficient);

    // Left and right interleaved: two floats a frame, one guard frame.
    frames = DelayLineBuffer::samplesIn(lineSeconds, sampleRate);
    line.prepare(2 * frames);
    // An odd index puts right at writeIndex and left just below it; steps of two and an even size
    // keep it odd.
    line.moveWriteIndex(1);
    phase = 0.0f;
    follow = 25.0f * invSampleRate;
    delay = minimumDelay;
    mix.jump();
    inputGain.jump();
    return true;
}

void VintageFlanger::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Rate: increment = vintageFlangerRateType.normalisedToValue(x) * invSampleRate; break;
    case Depth:
    {
        // c falls from 1 to 0 as Depth rises: at 0 the delay moves within 0.8..0.85 ms, at 0.5
        // within 0.275..5.35 ms, as the triangle covers only half of sweepRange.
        const float c = (1.0f - x) * (1.0f - x);
        minimumDelay = (0.0007f * c + 0.0001f) * sampleRate;
        sweepRange = (0.0135f - 0.0134f * c) * sampleRate;
        break;
    }
    case Feedback:
        if (!extended)
            factor = x;
        else
            factor = x <= 0.91f ? 1.1f * x : 1.0f + 1.5f * (x - 0.91f);
        // Strong feedback would overload the line: its input falls, to half at 100 %.
        inputGain.target = x < 0.6f ? 1.0f : 1.0f - 3.125f * (x - 0.6f) * (x - 0.6f);
        break;
    // Negative because process clamps from below: about -0.016 at 0 and -0.19 at 1.
    case Headroom: threshold = -std::exp(2.5f * x - 4.15f); break;
    case Mix: mix.target = x; break;
    default: break;
    }
}

void VintageFlanger::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, false))
    {
        // The sweep keeps time while the effect rests.
        phase = std::fmod(phase + static_cast<float>(numSamples) * increment, 1.0f);
        delay = lfoTarget();
        mix.jump();
        inputGain.jump();
        return;
    }
    if (line.passesDry(io))
        return;
    const auto [inL, inR, outL, outR] = io.stereo();

    inputGain.startBlock(smoothingStep);
    mix.startBlock(smoothingStep);
    float* buffer = line.data();
    const std::int32_t size = 2 * frames;
    const float g = bandCoefficient;
    // The state runs in locals: the output stores could otherwise alias it and force a
    // reload every sample.
    const float loopFactor = factor, loopFollow = follow, loopIncrement = increment, floor = threshold;
    const float lowest = minimumDelay, range = sweepRange;
    const float inputStep = inputGain.step, mixStep = mix.step;
    float input = inputGain.current, wet = mix.current;
    float sweep = phase, glide = delay, dc = dcState, bandLevel = bandState, lowLevel = lowState;
    std::int32_t writeIndex = line.writeIndex();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const float l = inL[i];
        const float r = inR[i];

        // The loop's DC is tracked and taken out, so the asymmetric clipping cannot push it off centre.
        const float m = loopFactor * bandLevel;
        dc += (m - dc) * loopFollow;
        const float q = m - dc;
        // Both channels get the same q. A non-finite sum is stored as zero, since it would
        // otherwise come back through the loop.
        buffer[writeIndex] = finiteOrZero(input * r + q);
        buffer[writeIndex - 1] = finiteOrZero(input * l + q);
        input += inputStep;

        sweep += loopIncrement;
        if (sweep > 1.0f)
            sweep -= 1.0f;
        const float t = sweep > 0.5f ? 1.0f - sweep : sweep;
        glide += (lowest + t * range - glide) * loopFollow;

        // The frame just written is frame 0; the taps never move ahead of it.
        const std::int32_t n = static_cast<std::int32_t>(glide);
        const float f = glide - static_cast<float>(n);
        assert(n >= 0 && n + 1 < frames);
        // Older frames lie at higher indices. With writeIndex at size - 1 and n = 3, p is size + 4
        // and wraps to 4; n + 1 < frames makes one subtraction enough, and p + 2 may reach into
        // the guard frame.
        std::int32_t p = writeIndex + 2 * n - 1;
        if (p >= size)
            p -= size;
        const float a = buffer[p] + (buffer[p + 2] - buffer[p]) * f;
        const float b = buffer[p + 1] + (buffer[p + 3] - buffer[p + 1]) * f;

        line.stepWrite(writeIndex);

        // Negative excursions only: strong feedback turns asymmetric.
        if (bandLevel < floor)
            bandLevel = floor;
        const float x = a + b + 1e-8f;
        // lowLevel takes the bandLevel just updated; the stability limit given for the coefficient
        // depends on this order.
        bandLevel += (x - lowLevel - 2.0f * bandLevel) * g;
        lowLevel += bandLevel * g;

        outL[i] = l + (a - l) * wet;
        outR[i] = r + (b - r) * wet;
        wet += mixStep;
    }
    // The locals go back only here, so leaving the loop early by a return would lose the block's
    // state.
    inputGain.current = input;
    mix.current = wet;
    phase = sweep;
    delay = glide;
    dcState = dc;
    bandState = bandLevel;
    lowState = lowLevel;
    line.moveWriteIndex(writeIndex);

    ModulationSilence::endBlock(flags, outputs, numSamples, offset, tailRemaining, tailLength);
}

} // namespace Fenn::Q7M
