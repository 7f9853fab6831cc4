#include "modules/modulators/ZntChaoticLfo.h"

#include "engine/modules/base/ModuleDisplay.h"

#include <fmt/format.h>

namespace Znt {

namespace {

struct Own
{
    const char* name;
    float fallback;
};

constexpr std::array<Own, 6> ownParameters{{
    {"Unused", 0.0f},
    {"Min", 0.0f},
    {"Max", 1.0f},
    {"Speed", 0.25f},
    {"Speed x", 0.5f},
    {"Range", 0.5f},
}};

} // namespace

std::string ZntChaoticLfo::getParameterName(int index)
{
    if (index >= NumModulatorParameters && index < NumParameters)
        return ownParameters[static_cast<std::size_t>(index - NumModulatorParameters)].name;
    return ZntModulator::getParameterName(index);
}

float ZntChaoticLfo::getParameterDefaultValue(int index)
{
    if (index >= NumModulatorParameters && index < NumParameters)
        return ownParameters[static_cast<std::size_t>(index - NumModulatorParameters)].fallback;
    return ZntModulator::getParameterDefaultValue(index);
}

std::pair<float, float> ZntChaoticLfo::getParameterRange(int index)
{
    if (index == Speed)
        return {getRateForValue(0.0f), getRateForValue(1.0f)};
    return ZntModulator::getParameterRange(index);
}

std::string ZntChaoticLfo::getParameterDisplay(int index, float value)
{
    switch (index)
    {
        case Speed:
            if (getParameter(TempoSync) > 0.5f)
                return tempoSyncDivisionLabel(value);
            return fmt::format("{:.2f} Hz",
                               getRateForValue(value) * ModuleDisplay::rateMultiplierFactor(getParameter(SpeedMultiplier)));
        case SpeedMultiplier: return ModuleDisplay::rateMultiplierLabel(value);
        default: return ZntModulator::getParameterDisplay(index, value);
    }
}

float ZntChaoticLfo::getRateForValue(float v) const
{
    if (isTempoSync())
        return tempoSyncRateFromNormalized(v);
    const Constants constants = getConstants();
    return constants.minFreq + (constants.maxFreq - constants.minFreq) * v * v * v * v;
}

float ZntChaoticLfo::getTimeStep(float speed, float multiplier, float scale)
{
    const float rate = getRateForValue(speed) * ModuleDisplay::rateMultiplierFactor(multiplier);
    return getInverseSampleRate() * scale * static_cast<float>(getControlBlockSize()) * rate;
}

void ZntChaoticLfo::getCoefficients(float& first, float& second, float& third) const
{
    const Constants constants = getConstants();
    first = constants.coefficients[0];
    second = constants.coefficients[1];
    third = constants.coefficients[2];
}

} // namespace Znt
