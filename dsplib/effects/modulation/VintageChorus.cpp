#include "dsplib/effects/modulation/VintageChorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/ModulationSilence.h"
#include "dspblocks/simd/VSimd.h"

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
    using One = VSimd<float, 1>;
    const One v(x);
    return onlyWhere(lessOrEqual(abs(v), One(std::numeric_limits<float>::max())), v)[0];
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
    case Rate: increment = Line::phaseIncrement(vintageChorusRateType.normalisedToValue(x), invSampleRate); return;
    case Depth: depth.target = 0.0098f * x * x * sampleRate; break;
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
    default: return;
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

    // The tap lies at least the base delay behind the newest sample, so a stretch of frames
    // no longer than that reads only samples written before it: its sweep and taps are
    // worked out first, the cubic four frames at a time, and the frames then only mix,
    // filter and write.
    using Quad = VSimd<float, 4>;
    constexpr std::int64_t longest = 64;
    const std::int64_t stretch = std::clamp<std::int64_t>(static_cast<std::int64_t>(base), 1, longest);
    alignas(16) std::int32_t placeAt[longest];
    alignas(16) float fractionAt[longest], levelAt[longest], tapAt[longest];
    for (std::int64_t start = 0; start < numSamples; start += stretch)
    {
        const std::int64_t count = std::min(stretch, numSamples - start);
        std::int32_t place = write;
        for (std::int64_t j = 0; j < count; ++j)
        {
            if constexpr (Smoothing)
                sweep += depthStep;

            sweepPhase += step;
            if (sweepPhase > 2.0f)
                sweepPhase -= 2.0f;
            const float t = sweepPhase > 1.0f ? 2.0f - sweepPhase : sweepPhase;
            rounded += (t + 0.1f * (t * t - t) - rounded) * lfoC;

            // The tap lies d + 2 samples behind the input: cubic between its second and third point.
            const float d = sweep * rounded + base;
            const std::int32_t n = static_cast<std::int32_t>(d);
            fractionAt[j] = d - static_cast<float>(n);
            assert(n + 1 >= stretch && n + 3 < lineLength);
            std::int32_t p = place + n;
            if (p >= lineLength)
                p -= lineLength;
            placeAt[j] = p;
            // The level grows slightly with the delay, as a bucket-brigade line's does.
            levelAt[j] = 0.455f + 0.045f * rounded;
            place = place < 1 ? lineLength - 1 : place - 1;
        }
        for (std::int64_t j = count; j < ((count + 3) & ~std::int64_t{3}); ++j)
        {
            placeAt[j] = 0;
            fractionAt[j] = levelAt[j] = 0.0f;
        }
        for (std::int64_t j = 0; j < count; j += 4)
        {
            const float* const p0 = buffer + placeAt[j];
            const float* const p1 = buffer + placeAt[j + 1];
            const float* const p2 = buffer + placeAt[j + 2];
            const float* const p3 = buffer + placeAt[j + 3];
            const Quad b0(p0[0], p1[0], p2[0], p3[0]);
            const Quad b1(p0[1], p1[1], p2[1], p3[1]);
            const Quad b2(p0[2], p1[2], p2[2], p3[2]);
            const Quad b3(p0[3], p1[3], p2[3], p3[3]);
            const Quad f = Quad::load(fractionAt + j);
            const Quad tap =
                (((Quad(3.0f) * (b1 - b2) - b0 + b3) * f + (Quad(2.0f) * b0 - Quad(5.0f) * b1 + Quad(4.0f) * b2 - b3)) *
                     f +
                 (b2 - b0)) *
                    f +
                Quad(2.0f) * b1;
            (tap * Quad::load(levelAt + j)).store(tapAt + j);
        }

        for (std::int64_t j = 0; j < count; ++j)
        {
            const std::int64_t i = start + j;
            if constexpr (Smoothing)
            {
                dry += dryStep;
                wet += wetStep;
                recirculation += feedbackStep;
            }
            const float y = tapAt[j];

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
