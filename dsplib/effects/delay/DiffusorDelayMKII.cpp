#include "dsplib/effects/delay/DiffusorDelayMKII.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/StereoEchoLine.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::biPercentType;
using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;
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

/** A frame of the MKII: the taps' low cut, their mid and side, width, pan and mix. */
struct MkIIFrames
{
    float dry;
    float wet;
    float feedback;
    bool feedFromB; ///< the longer tap recirculates
    float kLC;
    float width;
    float lowA;
    float lowB;
    BlockGlide leftGain;
    BlockGlide rightGain;

    float frame(float a, float b, float l, float r, float& outL, float& outR) noexcept
    {
        lowA += (a - lowA) * kLC;
        lowB += (b - lowB) * kLC;
        leftGain.advance();
        rightGain.advance();
        const float mid = (a - lowA + b - lowB) * 0.5f;
        const float side = (b - lowB - a + lowA) * 0.5f * width;
        outL = dry * l + (mid + side) * leftGain.value * wet;
        outR = dry * r + (mid - side) * rightGain.value * wet;
        return (feedFromB ? b : a) * feedback + Q7Effect::finiteOrZero((l + r) * 0.5f) + 1e-8f;
    }

    static void fadeToDry(float f, float l, float r, float& outL, float& outR) noexcept
    {
        outL = (1.0f - f) * outL + f * l;
        outR = (1.0f - f) * outR + f * r;
    }
};

} // namespace

DiffusorDelayMKII::DiffusorDelayMKII(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DiffusingEcho(parent_, info, Delay, mkIIParameters[Delay], msType, diffuserDivisionMenu, true)
{
    initParameters(mkIIParameters, NumParameters, NumParameters);
}

DiffusorDelayMKII::~DiffusorDelayMKII() = default;

bool DiffusorDelayMKII::setStreamInfo(kxStreamInfo* info)
{
    prepareStream(info, lineSeconds, 100, NumParameters);
    // The echo rings for as long as the line holds it, not just 0.2 s.
    tailLength = line.length();
    lowA = lowB = 0.0f;
    leftGain.settle();
    rightGain.settle();
    return true;
}

void DiffusorDelayMKII::tempoChanged(std::uint64_t, double)
{
    followTempo();
    setParameter(Delay, getParameter(Delay));
}

void DiffusorDelayMKII::updateTaps() noexcept
{
    const float v = getParameter(Delay);
    const float time =
        synced ? samplesPerBeat / diffuserDivisionDivisor(v) : msType.normalisedToValue(v) * sampleRate * 0.001f;
    line.setTime(time, sampleRate);
}

void DiffusorDelayMKII::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case Delay: updateTaps(); break;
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
        // The listener hears of Delay's descriptor at every Sync, changed or not.
        setSynced(getParameter(Sync) >= 0.5f, true);
        break;
    case LoCut: lowCutCoefficient = onePoleCutoff(diffusorDelayMKIILowCutType.normalisedToValue(v), sampleRate); break;
    case Pan:
        leftGain.target = v > 0.5f ? 1.0f - 2.0f * (v - 0.5f) : 1.0f;
        rightGain.target = v > 0.5f ? 1.0f : 2.0f * v;
        break;
    case Width: width = v; break;
    default: echo.set<DiffusorDelayMKII>(index, v, sampleRate); break;
    }
}

void DiffusorDelayMKII::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!blockRuns(flags, numSamples))
        return;

    leftGain.startBlock(smoothingStep);
    rightGain.startBlock(smoothingStep);
    const auto [dry, wet] = mix();
    MkIIFrames frames{dry,  wet,      echo.feedback, line.tapA() <= line.tapB(), lowCutCoefficient, width, lowA,
                      lowB, leftGain, rightGain};
    runBlock(io, io.in(0), io.in(1), frames);
    lowA = frames.lowA;
    lowB = frames.lowB;
    leftGain = frames.leftGain;
    rightGain = frames.rightGain;
}

} // namespace Fenn::Q7M
