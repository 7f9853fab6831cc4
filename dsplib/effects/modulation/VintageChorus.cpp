#include "dsplib/effects/modulation/VintageChorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"
#include "dsplib/effects/shared/ModulationSilence.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat vintageChorusRateType("%.2f", "Hz", 0.4f, 3.2f);
using EffectParameterTypes::percentType;

const kxParameterInfo vintageChorusParameters[VintageChorus::NumParameters] = {
    {"Rate", "Rate", &vintageChorusRateType, nullptr, 0, 0, 0.5f, 0},
    {"Depth", "Depth", &percentType, nullptr, 1, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.0f, 0},
};

// The input chain's coefficient law holds down to 22.05 kHz; below, the two-pole
// stage would turn unstable (it rings from k = 1.236), so lower rates keep its value.
constexpr float highestFilterCoefficient = 19051.0f / 22050.0f + 0.24f;

float inputFilterFor(float rate) noexcept
{
    if (rate <= 0.0f)
        return 0.0f;
    const float k = rate > 64000.0f ? 33290.0f / rate + 0.029f : 19051.0f / rate + 0.24f;
    return std::min(k, highestFilterCoefficient);
}

// finiteOrZero without the round trip through an integer register that the compiler
// makes of it here: the same value, chosen by a mask.
float finiteOrZeroInRegister(float x) noexcept
{
    const __m128 v = _mm_set_ss(x);
    const __m128 magnitude = _mm_andnot_ps(_mm_set_ss(-0.0f), v);
    return _mm_cvtss_f32(_mm_and_ps(_mm_cmple_ss(magnitude, _mm_set_ss(std::numeric_limits<float>::max())), v));
}

} // namespace

VintageChorus::VintageChorus(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(vintageChorusParameters, numMainParameters, NumParameters);
}

VintageChorus::~VintageChorus() = default;

bool VintageChorus::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    smooth1 = smooth2 = band = low = 0.0f;
    filter = inputFilterFor(sampleRate);
    lfoCoefficient = 200.0f * invSampleRate;
    baseDelay = 0.00175f * sampleRate;

    line.prepare(DelayLineBuffer::samplesIn(lineSeconds, sampleRate));
    phase = 0.0f;
    lfo = 0.0f;
    depth.jump();
    feedback.jump();
    mix.jump();
    changed = false;
    return true;
}

void VintageChorus::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Rate:
        increment = Line::phaseIncrement(vintageChorusRateType.normalisedToValue(x), invSampleRate);
        return;
    case Depth:
        depth.target = 0.0098f * x * x * sampleRate;
        break;
    case Mix:
    {
        // The wet level falls as the feedback rises, so the sum stays about as loud.
        mix.set(1.0f - 0.29f * x, 0.5f * 0.435f * (1.0f - feedback.target) * x);
        break;
    }
    case Feedback:
        feedback.target = 0.44f * (2.0f * x - x * x);
        setParameter(Mix, getParameter(Mix));
        break;
    default:
        return;
    }
    changed = true;
}

void* VintageChorus::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("lfo "))
    {
        lfoLight = phase > 1.0f ? 1.0f : 0.0f;
        if (size)
            *size = sizeof(lfoLight);
        return &lfoLight;
    }
    return Q7Effect::getData(key, size);
}

void VintageChorus::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, changed))
    {
        // The LFO keeps time while the effect rests.
        phase = std::fmod(phase + static_cast<float>(numSamples) * increment, 2.0f);
        return;
    }
    if (line.passesDry(io))
        return;
    const auto [inL, inR, outL, outR] = io.stereo();

    bool smoothing = false;
    if (changed)
    {
        const float s = smoothingStep;
        smoothing = mix.startBlock(s);
        smoothing |= feedback.startBlock(s);
        smoothing |= depth.startTimeBlock(s);
        changed = smoothing;
    }

    if (smoothing)
        runBlock<true>(inL, inR, outL, outR, numSamples);
    else
        runBlock<false>(inL, inR, outL, outR, numSamples);
}

template <bool Smoothing>
void VintageChorus::runBlock(const float* inL, const float* inR, float* outL, float* outR,
                             std::int64_t numSamples) noexcept
{
    float* buffer = line.data();
    const std::int32_t lineLength = line.length();
    const float k = filter;
    // The state runs in locals: the output stores could otherwise alias it and force a
    // reload every sample. A settled block has no smoothing steps to add.
    const float step = increment, lfoC = lfoCoefficient, base = baseDelay;
    const float dryStep = mix.dry.step, wetStep = mix.wet.step, feedbackStep = feedback.step, depthStep = depth.step;
    float dry = mix.dry.current, wet = mix.wet.current, recirculation = feedback.current, sweep = depth.current;
    float sweepPhase = phase, rounded = lfo;
    float s1 = smooth1, s2 = smooth2, bandLevel = band, lowLevel = low;
    std::int32_t write = line.writeIndex();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if constexpr (Smoothing)
        {
            dry += dryStep;
            wet += wetStep;
            recirculation += feedbackStep;
            sweep += depthStep;
        }

        sweepPhase += step;
        if (sweepPhase > 2.0f)
            sweepPhase -= 2.0f;
        const float t = sweepPhase > 1.0f ? 2.0f - sweepPhase : sweepPhase;
        rounded += (t + 0.1f * (t * t - t) - rounded) * lfoC;

        // The tap lies d + 2 samples behind the input: cubic between its second and third point.
        const float d = sweep * rounded + base;
        const std::int32_t n = static_cast<std::int32_t>(d);
        const float f = d - static_cast<float>(n);
        assert(n >= 0 && n + 3 < lineLength);
        std::int32_t p = write + n;
        if (p >= lineLength)
            p -= lineLength;
        const float b0 = buffer[p];
        const float b1 = buffer[p + 1];
        const float b2 = buffer[p + 2];
        const float b3 = buffer[p + 3];
        const float tap = (((3.0f * (b1 - b2) - b0 + b3) * f + (2.0f * b0 - 5.0f * b1 + 4.0f * b2 - b3)) * f + (b2 - b0)) * f +
                          2.0f * b1;
        // The level grows slightly with the delay, as a bucket-brigade line's does.
        const float y = tap * (0.455f + 0.045f * rounded);

        line.stepWrite(write);

        const float l = inL[i];
        const float r = inR[i];
        outL[i] = dry * l + wet * y;
        outR[i] = dry * r + wet * y;

        const float u = finiteOrZeroInRegister(l + r + recirculation * y + 1e-8f);
        s1 += (u - s1) * k;
        const float previous = s2;
        s2 += (s1 - s2) * k;
        const float x = s2 + previous;
        bandLevel += (x - lowLevel - bandLevel) * k;
        lowLevel += bandLevel * k;
        buffer[write] = lowLevel;
    }
    mix.dry.current = dry;
    mix.wet.current = wet;
    feedback.current = recirculation;
    depth.current = sweep;
    phase = sweepPhase;
    lfo = rounded;
    smooth1 = s1;
    smooth2 = s2;
    band = bandLevel;
    low = lowLevel;
    line.moveWriteIndex(write);
}

} // namespace Fenn::Q7M
