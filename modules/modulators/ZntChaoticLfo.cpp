/*
 * Supplies names, defaults and display texts for the chaotic LFOs and turns "Speed" into the step
 * of system time that a voice integrates per control tick. Names and defaults share one table, and
 * an index outside it goes to the base class. The range, the display and getTimeStep all take
 * their rate from getRateForValue, so the Hz shown are the Hz used.
 */
#include "modules/modulators/ZntChaoticLfo.h"

#include "engine/modules/base/ModuleDisplay.h"
#include "modules/modulators/shared/LfoRate.h"
#include "modules/modulators/shared/OwnParameters.h"

namespace Znt {

namespace {

// The rows stand in the order of the Parameter enum, starting at Unused; moving one shifts the
// names and defaults of its neighbours.
constexpr OwnParameters<6> ownParameters{ZntModulator::NumModulatorParameters,
                                         {{
                                             {"Unused", 0.0f},
                                             {"Min", 0.0f},
                                             {"Max", 1.0f},
                                             {"Speed", 0.25f},
                                             {"Speed x", 0.5f},
                                             {"Range", 0.5f},
                                         }}};

} // namespace

std::string ZntChaoticLfo::getParameterName(int index)
{
    if (const OwnParameter* own = ownParameters.find(index))
        return own->name;
    return ZntModulator::getParameterName(index);
}

float ZntChaoticLfo::getParameterDefaultValue(int index)
{
    if (const OwnParameter* own = ownParameters.find(index))
        return own->fallback;
    return ZntModulator::getParameterDefaultValue(index);
}

std::pair<float, float> ZntChaoticLfo::getParameterRange(int index)
{
    // Both ends go through getRateForValue, so they follow tempo sync instead of repeating the
    // free-rate limits.
    if (index == Speed)
        return {getRateForValue(0.0f), getRateForValue(1.0f)};
    return ZntModulator::getParameterRange(index);
}

std::string ZntChaoticLfo::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Speed: return LfoRate::speedText(*this, SpeedMultiplier, value, getRateForValue(value));
    case SpeedMultiplier: return ModuleDisplay::rateMultiplierLabel(value);
    default: return ZntModulator::getParameterDisplay(index, value);
    }
}

float ZntChaoticLfo::getRateForValue(float v) const
{
    const Constants constants = getConstants();
    return LfoRate::forValue(*this, constants.minFreq, constants.maxFreq, v);
}

float ZntChaoticLfo::getTimeStep(float speed, float multiplier, float scale)
{
    // At 2 Hz, factor 1, scale 1, blocks of 64 and 48000 samples per second, the step is 64 /
    // 48000 × 2, about 0.00267.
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
