/*
 * Maps normalised parameter values to the fields a running LFO reads. setParameter keeps the raw
 * value and derives the matching field through the static types. The one stored rate value gives
 * both a frequency and a beat division, so both are ready whichever way sync stands.
 * RandomModParams reuses divisionOf and divisionType for its own rate.
 */
#include "dsplib/instruments/shared/LfoParams.h"

namespace Fenn::Q7M {

namespace {

// Cycle lengths in beats: "1/4" is two beats, so the LFO runs at half the note value's rate.
constexpr float divisionBeats[LfoParams::numDivisions] = {
    16.0f,      12.0f, 10.0f, 8.0f,       7.0f, 6.0f,   5.0f,        4.0f,  3.0f,    2.6666667f,  2.0f,   1.5f,
    1.3333334f, 1.0f,  0.75f, 0.6666667f, 0.5f, 0.375f, 0.33333334f, 0.25f, 0.1875f, 0.16666667f, 0.125f,
};

} // namespace

const kxParameterTypeLfoRate LfoParams::freeRateType("Hz", 0.01f, 60.0f);
const kxParameterTypeString LfoParams::modeType("Free|Beat-Sync|First Note|Note", -1);
const kxParameterTypeValveLFOFade LfoParams::fadeType;
const kxParameterTypeString LfoParams::shapeType("Sine|Triangle|Square|Ramp Up|Ramp Down", -1);
// The items must keep the order and count of divisionBeats, since the menu index picks the beats:
// item 10, "1/4", gives 2.0.
const kxParameterTypeString LfoParams::divisionType(
    "8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|1/16|1/32D|1/16T|1/32|1/64D|1/32T|1/64",
    -1);

float LfoParams::divisionOf(float value) noexcept
{
    std::int32_t i = divisionType.normalisedToIndex(value);
    // Keeps the table access in range whatever index the type returns.
    i = i < 0 ? 0 : i >= numDivisions ? numDivisions - 1 : i;
    return divisionBeats[i];
}

void LfoParams::setParameter(std::int32_t index, float value) noexcept
{
    if (index < 0 || index >= NumParameters)
        return;
    values[index] = value;
    switch (index)
    {
    case Sync:
        sync = value > 0.5f;
        updateRate();
        return;
    case Rate: updateRate(); return;
    case Shape: shape = shapeType.normalisedToIndex(value); return;
    case TriggerMode: mode = modeType.normalisedToIndex(value); return;
    // Only Fade gets here, because the range check has turned away other indices.
    default: fade = value; return;
    }
}

void LfoParams::updateRate() noexcept
{
    rateHz = freeRateType.normalisedToValue(values[Rate]);
    division = divisionOf(values[Rate]);
}

const kxParameterType* LfoParams::getParameterType(std::int32_t index) const noexcept
{
    if (index != Rate)
        return nullptr;
    // The cast to the base lets two arms of different pointer types share one result type.
    return sync ? static_cast<const kxParameterType*>(&divisionType) : &freeRateType;
}

} // namespace Fenn::Q7M
