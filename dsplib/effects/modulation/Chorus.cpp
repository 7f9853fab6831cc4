#include "dsplib/effects/modulation/Chorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dspblocks/simd/VSimd.h"
#include "dsplib/effects/shared/StereoPassThrough.h"
#include "dsplib/effects/shared/ModulationSilence.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeLfoRate rateType("Hz", 0.01f, 10.0f);
const kxParameterTypeSquared millisecondsType("%.2f", "ms", 0.0f, 24.0f);
const kxParameterTypePercent percentType;
const kxParameterTypeString waveType("Tri|Sine", -1);
const kxParameterTypeFloat phaseType("%+.0f", "deg", -180.0f, 180.0f);

const kxParameterInfo chorusParameters[Chorus::NumParameters] = {
    {"Rate", "Rate", &rateType, nullptr, 0, 0, 0.5f, 0},
    {"Depth", "Depth", &millisecondsType, nullptr, 1, 0, 0.25f, 0},
    {"PreDelay", "Pre-Delay", &millisecondsType, nullptr, 2, 0, 0.5f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.0f, 0},
    {"LfoWave", "LFO Wave", &waveType, nullptr, 4, 0, 1.0f, 0},
    {"LfoPhase", "Offset", &phaseType, nullptr, 5, 0, 0.75f, 0},
    {"Mix", "Mix", &percentType, nullptr, 6, 0, 0.5f, 0},
};

// The line holds 50 ms: room for 24 ms of depth on 24 ms of pre-delay.
constexpr float lineSeconds = 0.05f;

// Above 1: a first-order treble lift that makes up for the smoothing of the paired reads.
constexpr float liftCoefficient = 1.46f;

float reducePhase(float p) noexcept
{
    while (p > 2.0f)
        p -= 2.0f;
    return p;
}

} // namespace

Chorus::Chorus(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info)
{
    initParameters(chorusParameters, NumParameters, NumParameters);
}

Chorus::~Chorus() = default;

bool Chorus::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));

    line.prepare(DelayLineBuffer::samplesIn(lineSeconds, sampleRate), guardCount);
    lineLength = line.length();
    writePosition = 0;
    outLeft = outRight = 0.0f;
    phase = 0.0f;

    // The dry signal is at its level at once; the wet path fades in.
    dry.jump();
    depth.jump();
    preDelay.jump();
    phaseOffset.jump();
    inputGain.current = 0.0f;
    feedback.current = 0.0f;
    changed = true;
    return true;
}

void Chorus::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    if (!isValidParameterIndex(index))
        return;

    const float v = value;
    switch (index)
    {
    case Rate:
        // Heard at the next sample: a rate change needs no smoothing.
        increment = 2.0f * rateType.normalisedToValue(v) / sampleRate;
        return;
    case Depth:
        depth.target = millisecondsType.normalisedToValue(v) * 0.001f * sampleRate;
        break;
    case PreDelay:
        preDelay.target = millisecondsType.normalisedToValue(v) * 0.001f * sampleRate;
        break;
    case Feedback:
        // Without a wet signal to speak of, the line must not ring on its own.
        feedback.target = getParameter(Mix) < 0.01f ? 0.0f : 0.245f * v;
        break;
    case LfoWave:
        smoothWave = waveType.normalisedToIndex(v) != 0;
        break;
    case LfoPhase:
        phaseOffset.target = 2.0f * v + 1.0f;
        break;
    case Mix:
        dry.target = 1.0f - v * v;
        inputGain.target = 0.5f * v - 0.25f * v * v;
        setParameter(Feedback, getParameter(Feedback));
        break;
    default:
        return;
    }
    changed = true;
}

void Chorus::startBlockSmoothing() noexcept
{
    smoothing = false;
    if (!changed)
        return;
    const float s = smoothingStep;
    bool moving = dry.startBlock(s);
    moving |= inputGain.startBlock(s);
    moving |= feedback.startBlock(s);
    moving |= phaseOffset.startBlock(s);
    moving |= depth.startTimeBlock(s);
    moving |= preDelay.startTimeBlock(s);
    changed = moving;
    smoothing = moving;
}

void* Chorus::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("lfo "))
    {
        lfoLight = leftPhase > 1.0f ? 1.0f : 0.0f;
        if (size)
            *size = sizeof(lfoLight);
        return &lfoLight;
    }
    if (size)
        *size = 0;
    return nullptr;
}

void Chorus::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                     std::int64_t offset) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && numSamples >= 0 && offset >= 0);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, changed))
        return;

    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    if (lineLength <= 0)
    {
        // No line (a stream without a usable rate): the input passes dry.
        passStereoThrough(inL, inR, outL, outR, numSamples);
        return;
    }

    startBlockSmoothing();
    if (smoothing)
        smoothWave ? runBlock<true, true>(inL, inR, outL, outR, numSamples)
                   : runBlock<true, false>(inL, inR, outL, outR, numSamples);
    else
        smoothWave ? runBlock<false, true>(inL, inR, outL, outR, numSamples)
                   : runBlock<false, false>(inL, inR, outL, outR, numSamples);

    ModulationSilence::endBlock(flags, outputs, numSamples, offset, tailRemaining, tailLength);
}

template <bool Smoothing, bool SmoothWave>
void Chorus::runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept
{
    // The whole state in locals: stores to the audio buffers can then never force it
    // back through memory.
    float* const buffer = line.data();
    const std::int32_t length = lineLength;
    std::int32_t write = writePosition;
    float ph = phase, left = leftPhase, right = rightPhase;
    const float step = increment;
    float liftL = outLeft, liftR = outRight;
    BlockSmoothedValue fb = feedback, dryGain = dry, in = inputGain, dep = depth, pre = preDelay,
                       offsetPhase = phaseOffset;
    // A read position: whole samples behind the write position and a fraction.
    struct Position
    {
        std::int32_t whole;
        float fraction;
    };
    auto tapAtPosition = [&](Position p) {
        std::int32_t k = write + p.whole;
        if (k >= length)
            k -= length;
        return pairedLinearReads(buffer + k, p.fraction);
    };
    // The sweep of both sides for one frame, as read positions.
    auto sweep = [&](Position& atL, Position& atR) {
        ph += step;
        // The wraps come once a cycle: branches that are always predicted.
        left = reducePhase(ph + offsetPhase.current);
        ph = reducePhase(ph);
        right = reducePhase(left + offsetPhase.current);

        // Both sides in one register from here on.
        using Pair = VSimd<float, 2>;
        Pair t(left > 1.0f ? 2.0f - left : left, right > 1.0f ? 2.0f - right : right);
        if constexpr (SmoothWave)
            t = (Pair(3.0f) - Pair(2.0f) * t) * t * t;
        const Pair d = t * Pair(dep.current) + Pair(pre.current);
        d.truncate(atL.whole, atR.whole);
        Pair fraction = d - truncated(d);
        fraction.store(atL.fraction, atR.fraction);
    };
    // The taps, their lift, the outputs and the line's input for frame i.
    auto voice = [&](std::int64_t i, Position atL, Position atR) {
        const float l = inL[i];
        const float r = inR[i];
        const float tapL = tapAtPosition(atL);
        const float tapR = tapAtPosition(atR);
        liftL += liftCoefficient * (tapL - liftL);
        liftR += liftCoefficient * (tapR - liftR);

        if (write <= 0)
        {
            // Guard copies let the paired reads run past the end without a wrap test.
            std::memcpy(buffer + length, buffer, guardCount * sizeof(float));
            write = length;
        }
        outL[i] = l * dryGain.current + liftL;
        outR[i] = r * dryGain.current + liftR;
        // 1e-8 keeps the recursion out of denormal numbers.
        buffer[write - 1] = finiteOrZero((tapL + tapR) * fb.current + (l + r) * in.current + 1e-8f);
        --write;
    };

    if constexpr (Smoothing)
    {
        for (std::int64_t i = 0; i < n; ++i)
        {
            fb.advance();
            dryGain.advance();
            in.advance();
            dep.advance(0.5f);
            pre.advance(0.25f);
            offsetPhase.advance();
            Position atL, atR;
            sweep(atL, atR);
            voice(i, atL, atR);
        }
    }
    else
    {
        // The sweep depends on nothing the taps read: worked out for a stretch of frames
        // first, it runs at full speed instead of waiting on each frame's reads.
        constexpr std::int64_t stretch = 64;
        Position atL[stretch], atR[stretch];
        for (std::int64_t start = 0; start < n; start += stretch)
        {
            const std::int64_t count = std::min(stretch, n - start);
            for (std::int64_t j = 0; j < count; ++j)
                sweep(atL[j], atR[j]);
            for (std::int64_t j = 0; j < count; ++j)
                voice(start + j, atL[j], atR[j]);
        }
    }

    writePosition = write;
    phase = ph;
    leftPhase = left;
    rightPhase = right;
    outLeft = liftL;
    outRight = liftR;
    feedback = fb;
    dry = dryGain;
    inputGain = in;
    depth = dep;
    preDelay = pre;
    phaseOffset = offsetPhase;
}

} // namespace Fenn::Q7M
