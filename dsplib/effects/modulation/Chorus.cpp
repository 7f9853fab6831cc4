#include "dsplib/effects/modulation/Chorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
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
    float* buffer = line.data();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (smoothing)
        {
            feedback.advance();
            dry.advance();
            inputGain.advance();
            depth.advance(0.5f);
            preDelay.advance(0.25f);
            phaseOffset.advance();
        }
        const float l = inL[i];
        const float r = inR[i];

        phase += increment;
        leftPhase = reducePhase(phase + phaseOffset.current);
        phase = reducePhase(phase);
        rightPhase = reducePhase(leftPhase + phaseOffset.current);

        float tL = leftPhase > 1.0f ? 2.0f - leftPhase : leftPhase;
        float tR = rightPhase > 1.0f ? 2.0f - rightPhase : rightPhase;
        if (smoothWave)
        {
            tL = (3.0f - 2.0f * tL) * tL * tL;
            tR = (3.0f - 2.0f * tR) * tR * tR;
        }
        const float tapL = tapAt(tL * depth.current + preDelay.current);
        const float tapR = tapAt(tR * depth.current + preDelay.current);
        outLeft += liftCoefficient * (tapL - outLeft);
        outRight += liftCoefficient * (tapR - outRight);

        if (writePosition <= 0)
        {
            // Guard copies let the paired reads run past the end without a wrap test.
            std::memcpy(buffer + lineLength, buffer, guardCount * sizeof(float));
            writePosition = lineLength;
        }
        outL[i] = l * dry.current + outLeft;
        outR[i] = r * dry.current + outRight;
        // 1e-8 keeps the recursion out of denormal numbers.
        buffer[writePosition - 1] = finiteOrZero((tapL + tapR) * feedback.current + (l + r) * inputGain.current + 1e-8f);
        --writePosition;
    }

    ModulationSilence::endBlock(flags, outputs, numSamples, offset, tailRemaining, tailLength);
}

} // namespace Fenn::Q7M
