#include "dsplib/effects/delay/DiffuserDelay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/StereoEchoLine.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::percentType;

const kxParameterInfo diffuserParameters[DiffuserDelay::NumParameters] = {
    {"Mix", "Mix", &percentType, nullptr, 0, 0, 0.4f, 0},
    {"Delay", "Time", &diffuserDivisionMenu, nullptr, 1, 0, 0.4f, 0},
    {"Fdbk", "Feedback", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"HiDamp", "High Damp", &percentType, nullptr, 3, 0, 0.35f, 0},
    {"Diffusion", "Diffusion", &percentType, nullptr, 4, 0, 0.4f, 0},
};

} // namespace

DiffuserDelay::DiffuserDelay(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info)
{
    initParameters(diffuserParameters, NumParameters, NumParameters);
}

DiffuserDelay::~DiffuserDelay() = default;

bool DiffuserDelay::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held, emptying the line.
    Q7Effect::setStreamInfo(info);
    samplesPerBeat = streamInfo ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0f;
    line.clearDamping();
    const float samples = lineSeconds * sampleRate;
    line.prepare(samples >= 1.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 0, 0);
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    line.settle();
    const float tail = 10.0f * sampleRate;
    tailLength = tail >= 0.0f && tail < 1.0e9f ? static_cast<std::int64_t>(tail) : 0;
    return true;
}

void DiffuserDelay::tempoChanged(std::uint64_t, double)
{
    samplesPerBeat = DiffusingLine::beatLength(streamInfo, samplesPerBeat);
    updateTaps();
}

void DiffuserDelay::updateTaps() noexcept
{
    line.setTime(samplesPerBeat / diffuserDivisionDivisor(getParameter(Delay)), sampleRate);
}

void DiffuserDelay::setParameter(std::int64_t index, float value)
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
            line.setAmount(v * v);
            setParameter(Delay, getParameter(Delay));
            break;
        default:
            echo.set<DiffuserDelay>(index, v, sampleRate);
            break;
        }
    }
    kxDSP::setParameter(index, value);
}

void DiffuserDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
        return;
    if (line.length() == 0 || !streamInfo || streamInfo->numOutputs < 2)
        return;

    float* outL = io.out(0);
    float* outR = io.out(1);
    io.passDry();

    line.beginBlock();
    const auto [dry, wet] = StereoEchoLine::mixFor(echo.mix);
    const bool feedFromA = line.tapA() > line.tapB();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        line.checkRestart();
        const float inL = outL[i];
        const float inR = outR[i];
        const float tapA = line.readA();
        const float tapB = line.readB();
        float l = dry * inL + wet * tapA;
        float r = dry * inR + wet * tapB;
        const float f = line.restartFade();
        const bool restarting = line.restarting();
        if (restarting)
        {
            // The fade leans left: 1.3 and 0.7 times the mix at its start.
            l = (1.0f - f) * 1.3f * l + f * inL;
            r = (1.0f - f) * 0.7f * r + f * inR;
        }
        outL[i] = l;
        outR[i] = r;

        line.feed(finiteOrZero((inL + inR) * 0.5f) + 1e-8f + echo.feedback * (feedFromA ? tapA : tapB), echo.damping,
                  smoothingStep);
    }
    line.endBlock();

    // The echo rings on after the input: rest only once it is inaudible.
    StereoEchoLine::ringOn(io, tailRemaining, tailLength);
}

} // namespace Fenn::Q7M
