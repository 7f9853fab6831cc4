#include "dsplib/effects/reverb/DattorroPlateEffect.h"

namespace Fenn::Q7M {

DattorroPlateEffect::DattorroPlateEffect(kxDSP_Parent* parent_, kxStreamInfo* info, std::int64_t numParameters)
    : DispatchedEffect(parent_, info)
{
    initParameters(DattorroPlate::parameterTable(), numParameters, numParameters);
    for (std::int32_t i = 0; i < DattorroPlate::NumPlateParameters; ++i)
        plate.setParameter(i, getParameter(i));
}

DattorroPlateEffect::~DattorroPlateEffect() = default;

bool DattorroPlateEffect::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held, emptying the tank;
    // the lines keep their storage then, so nothing is allocated.
    Q7Effect::setStreamInfo(info);
    plate.prepare(sampleRate);
    prepareExtras(sampleRate);
    reapplyParameters(numParameters);
    plate.clear();
    clearExtras();
    lastWet = 0.0f;
    tankClear = true;
    return true;
}

void DattorroPlateEffect::applyParameter(std::int64_t index, float value)
{
    if (index < DattorroPlate::NumPlateParameters)
        plate.setParameter(static_cast<std::int32_t>(index), value);
    else
        setExtraParameter(index, value);
}

} // namespace Fenn::Q7M
