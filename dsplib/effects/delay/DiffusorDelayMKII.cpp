#include "dsplib/effects/delay/DiffusorDelayMKII.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/StereoEchoLine.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::percentType;
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::onOffType;
const kxParameterTypeSquared msType("%.0f", "ms", 1.0f, 1000.0f);
const kxParameterTypeExp diffusorDelayMKIILowCutType("Hz", nullptr, 20.0f, 1000.0f);

const kxParameterInfo mkIIParameters[DiffusorDelayMKII::NumParameters] = {
    {"Mix", "Mix", &percentType, nullptr, 0, 0, 0.4f, 0},
    {"Delay", "Delay", &diffuserDivisionMenu, nullptr, 1, 0, 0.4f, 0},
    {"Fdbk", "Feedback", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"HiDamp", "High Damp", &percentType, nullptr, 3, 0, 0.35f, 0},
    {"Diffusion", "Diffusion", &percentType, nullptr, 4, 0, 0.4f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 5, 0, 1.0f, 0},
    {"LoCut", "Low Cut", &diffusorDelayMKIILowCutType, nullptr, 6, 0, 0.0f, 0},
    {"Pan", "Pan", &biPercentType, nullptr, 7, 0, 0.5f, 0},
    {"Width", "Width", &percentType, nullptr, 8, 0, 1.0f, 0},
};

} // namespace

DiffusorDelayMKII::DiffusorDelayMKII(kxDSP_Parent* parent_, kxStreamInfo* info)
    : Q7Effect(parent_, info), delayInfo(mkIIParameters[Delay], msType, diffuserDivisionMenu)
{
    initParameters(mkIIParameters, NumParameters, NumParameters);
}

DiffusorDelayMKII::~DiffusorDelayMKII() = default;

bool DiffusorDelayMKII::hasDynamicDescriptor(std::int64_t index)
{
    return index == Delay;
}

const kxParameterInfo* DiffusorDelayMKII::getParameterInfo(std::int64_t index)
{
    if (index == Delay)
        return delayInfo.get(sync);
    return kxDSP::getParameterInfo(index);
}

bool DiffusorDelayMKII::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held, emptying the line.
    Q7Effect::setStreamInfo(info);
    samplesPerBeat = streamInfo ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0f;
    const float samples = lineSeconds * sampleRate;
    line.prepare(samples >= 1.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 0, 100);
    // The echo rings for as long as the line holds it, not just 0.2 s.
    tailLength = line.length();
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    lowA = lowB = 0.0f;
    line.clearDamping();
    line.settle();
    leftGain.settle();
    rightGain.settle();
    return true;
}

void DiffusorDelayMKII::tempoChanged(std::uint64_t, double)
{
    samplesPerBeat = DiffusingLine::beatLength(streamInfo, samplesPerBeat);
    setParameter(Delay, getParameter(Delay));
}

void DiffusorDelayMKII::updateTaps() noexcept
{
    const float v = getParameter(Delay);
    const float time = sync ? samplesPerBeat / diffuserDivisionDivisor(v)
                            : msType.normalisedToValue(v) * sampleRate * 0.001f;
    line.setTime(time, sampleRate);
}

void DiffusorDelayMKII::setParameter(std::int64_t index, float value)
{
    if (isValidParameterIndex(index))
    {
        values[index] = value;
        const float v = value;
        switch (index)
        {
        case Delay:
            updateTaps();
            break;
        case Diffusion:
        {
            const float before = line.amountTarget();
            line.setAmount(v * v);
            updateTaps();
            if (line.amountTarget() != before)
                line.requestRestart();
            break;
        }
        case Sync:
            sync = getParameter(Sync) >= 0.5f;
            setParameter(Delay, getParameter(Delay));
            if (listener)
                listener->dspEvent(this, kxEventDescriptorChanged, Delay, nullptr, 0, 0.0f);
            break;
        case LoCut:
            lowCutCoefficient = onePoleCutoff(diffusorDelayMKIILowCutType.normalisedToValue(v), sampleRate);
            break;
        case Pan:
            leftGain.target = v > 0.5f ? 1.0f - 2.0f * (v - 0.5f) : 1.0f;
            rightGain.target = v > 0.5f ? 1.0f : 2.0f * v;
            break;
        case Width:
            width = v;
            break;
        default:
            echo.set<DiffusorDelayMKII>(index, v, sampleRate);
            break;
        }
    }
    kxDSP::setParameter(index, value);
}

void DiffusorDelayMKII::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
        return;
    if (line.length() == 0 || !streamInfo || streamInfo->numOutputs < 2)
        return;

    leftGain.startBlock(smoothingStep);
    rightGain.startBlock(smoothingStep);
    line.beginBlock();
    const auto [dry, wet] = StereoEchoLine::mixFor(echo.mix);
    const bool feedFromB = line.tapA() <= line.tapB();
    const float kLC = lowCutCoefficient;
    const auto [inL, inR, outL, outR] = io.stereo();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        line.checkRestart();
        const float a = line.readA();
        const float b = line.readB();
        lowA += (a - lowA) * kLC;
        lowB += (b - lowB) * kLC;
        leftGain.advance();
        rightGain.advance();
        const float mid = (a - lowA + b - lowB) * 0.5f;
        const float side = (b - lowB - a + lowA) * 0.5f * width;
        const float l = inL[i];
        const float r = inR[i];
        float oL = dry * l + (mid + side) * leftGain.value * wet;
        float oR = dry * r + (mid - side) * rightGain.value * wet;
        const float f = line.restartFade();
        const bool restarting = line.restarting();
        if (restarting)
        {
            oL = (1.0f - f) * oL + f * l;
            oR = (1.0f - f) * oR + f * r;
        }
        outL[i] = oL;
        outR[i] = oR;

        line.feed((feedFromB ? b : a) * echo.feedback + finiteOrZero((l + r) * 0.5f) + 1e-8f, echo.damping, smoothingStep);
    }
    line.endBlock();

    // The echo rings on after the input: rest only once it is inaudible.
    StereoEchoLine::ringOn(io, tailRemaining, tailLength);
}

} // namespace Fenn::Q7M
