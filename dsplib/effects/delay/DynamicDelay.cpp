#include "dsplib/effects/delay/DynamicDelay.h"

#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modeType("Mono|Stereo|Cross", -1);
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;
const kxParameterTypeDelayRatio ratioType;
const kxParameterTypeExp lowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp highCutType("Hz", nullptr, 1000.0f, 20000.0f);
const kxParameterTypeExp envRateType("s", nullptr, 0.01f, 1.0f);

const kxParameterInfo dynamicDelayParameters[DynamicDelay::NumParameters] = {
    {"Mode", "Mode", &modeType, nullptr, 0, 0, 0.0f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 1.0f, 0},
    {"Time", "Delay", &noteDivisionMenu, nullptr, 2, 0, 0.3532f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"Ratio", "Ratio", &ratioType, "Balance of left and right delay times", 4, 0, 0.5f, 0},
    {"Width", "Width", &percentType, nullptr, 5, 0, 1.0f, 0},
    {"LowCut", "Low Cut", &lowCutType, nullptr, 6, 0, 0.0f, 0},
    {"HighCut", "High Cut", &highCutType, nullptr, 7, 0, 1.0f, 0},
    {"EnvFbk", "Env > Fbk", &biPercentType, nullptr, 8, 0, 0.25f, 0},
    {"EnvMix", "Env > Mix", &biPercentType, nullptr, 9, 0, 0.0f, 0},
    {"EnvRate", "Env Rate", &envRateType, nullptr, 10, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 11, 0, 0.5f, 0},
};

// Below the centre a louder input lowers the gain from 1; above it the gain starts lower
// and a louder input raises it.
void envelopeMapping(float v, float& depth, float& base)
{
    const float y = v - 0.5f;
    depth = 40.0f * y * std::abs(y);
    base = y > 0.0f ? 1.0f - 2.2f * y : 1.0f;
}

} // namespace

DynamicDelay::DynamicDelay(kxDSP_Parent* parent_, kxStreamInfo* info)
    : Delay(parent_, info, dynamicDelayParameters, NumParameters, Mix, false, true)
{
}

bool DynamicDelay::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != kxFourCC("PTCC"))
        return false;
    setParameter(Sync, 0.0f);
    return true;
}

void DynamicDelay::applyParameter(std::int64_t index, float value)
{
    Delay::applyParameter(index, value);
    switch (index)
    {
    case EnvFbk: envelopeMapping(value, envelope.feedbackDepth, envelope.feedbackBase); break;
    case EnvMix: envelopeMapping(value, envelope.wetDepth, envelope.wetBase); break;
    case EnvRate:
        // A release of e^(5 - 4v) per second; the 0.01..1 s shown is only its label.
        envelope.k = sampleRate > 0.0f ? 1.0f - std::exp(-std::exp(5.0f - 4.0f * value) / sampleRate) : 0.0f;
        break;
    default: break;
    }
}

} // namespace Fenn::Q7M
