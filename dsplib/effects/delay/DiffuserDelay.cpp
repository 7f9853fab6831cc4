#include "dsplib/effects/delay/DiffuserDelay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/StereoEchoLine.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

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

/** A frame of the diffuser: tap A to the left, tap B to the right. */
struct DiffuserFrames
{
    float dry;
    float wet;
    float feedback;
    bool feedFromA; ///< the longer tap recirculates

    float frame(float a, float b, float l, float r, float& outL, float& outR) const noexcept
    {
        outL = dry * l + wet * a;
        outR = dry * r + wet * b;
        return Q7Effect::finiteOrZero((l + r) * 0.5f) + 1e-8f + feedback * (feedFromA ? a : b);
    }

    static void fadeToDry(float f, float l, float r, float& outL, float& outR) noexcept
    {
        // The fade leans left: 1.3 and 0.7 times the mix at its start.
        outL = (1.0f - f) * 1.3f * outL + f * l;
        outR = (1.0f - f) * 0.7f * outR + f * r;
    }
};

} // namespace

DiffuserDelay::DiffuserDelay(kxDSP_Parent* parent_, kxStreamInfo* info) : DiffusingEcho(parent_, info)
{
    initParameters(diffuserParameters, NumParameters, NumParameters);
}

DiffuserDelay::~DiffuserDelay() = default;

bool DiffuserDelay::setStreamInfo(kxStreamInfo* info)
{
    prepareStream(info, lineSeconds, 0, NumParameters);
    const float tail = 10.0f * sampleRate;
    tailLength = tail >= 0.0f && tail < 1.0e9f ? static_cast<std::int64_t>(tail) : 0;
    return true;
}

void DiffuserDelay::tempoChanged(std::uint64_t, double)
{
    followTempo();
    updateTaps();
}

void DiffuserDelay::updateTaps() noexcept
{
    line.setTime(samplesPerBeat / diffuserDivisionDivisor(getParameter(Delay)), sampleRate);
}

void DiffuserDelay::applyParameter(std::int64_t index, float value)
{
    switch (index)
    {
    case Delay: updateTaps(); break;
    case Diffusion:
        line.setAmount(value * value);
        setParameter(Delay, getParameter(Delay));
        break;
    default: echo.set<DiffuserDelay>(index, value, sampleRate); break;
    }
}

void DiffuserDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!blockRuns(flags, numSamples))
        return;

    io.passDry();
    const auto [dry, wet] = mix();
    DiffuserFrames frames{dry, wet, echo.feedback, line.tapA() > line.tapB()};
    runBlock(io, io.out(0), io.out(1), frames);
}

} // namespace Fenn::Q7M
