#include "dsplib/effects/modulation/VintageChorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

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

    float* buffer = line.data();
    const std::int32_t lineLength = line.length();
    const float k = filter;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (smoothing)
        {
            mix.advance();
            feedback.advance();
            depth.advance();
        }

        phase += increment;
        if (phase > 2.0f)
            phase -= 2.0f;
        const float t = phase > 1.0f ? 2.0f - phase : phase;
        lfo += (t + 0.1f * (t * t - t) - lfo) * lfoCoefficient;

        // The tap lies d + 2 samples behind the input: cubic between its second and third point.
        const float d = depth.current * lfo + baseDelay;
        const std::int32_t n = static_cast<std::int32_t>(d);
        const float f = d - static_cast<float>(n);
        assert(n >= 0 && n + 3 < lineLength);
        std::int32_t p = line.writeIndex() + n;
        if (p >= lineLength)
            p -= lineLength;
        const float b0 = buffer[p];
        const float b1 = buffer[p + 1];
        const float b2 = buffer[p + 2];
        const float b3 = buffer[p + 3];
        const float tap = (((3.0f * (b1 - b2) - b0 + b3) * f + (2.0f * b0 - 5.0f * b1 + 4.0f * b2 - b3)) * f + (b2 - b0)) * f +
                          2.0f * b1;
        // The level grows slightly with the delay, as a bucket-brigade line's does.
        const float y = tap * (0.455f + 0.045f * lfo);

        line.stepWrite();

        const float l = inL[i];
        const float r = inR[i];
        outL[i] = mix(l, y);
        outR[i] = mix(r, y);

        const float u = finiteOrZero(l + r + feedback.current * y + 1e-8f);
        smooth1 += (u - smooth1) * k;
        const float previous = smooth2;
        smooth2 += (smooth1 - smooth2) * k;
        const float x = smooth2 + previous;
        band += (x - low - band) * k;
        low += band * k;
        buffer[line.writeIndex()] = low;
    }
}

} // namespace Fenn::Q7M
