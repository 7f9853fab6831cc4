/*
 * Turns normalised parameter values into the fields that running LFOs read, and counts the changes
 * so that they can notice them by comparing counters. setParameter keeps the raw value, derives
 * the matching field and raises the counters that concern it. getParameterType answers from the
 * same fields, so its result for a speed or step length can change after SpeedCont or Sync is set.
 */
#include "dsplib/instruments/deverozorozaz2/ModLfoParams.h"

#include <algorithm>

namespace Fenn::Q7M {

namespace {

// Lengths in beats, a quarter note being 1. The order must match the menu in divisionType, since
// one item number serves both.
constexpr std::array<float, ModLfoParams::numDivisions> divisions = {
    0.0625f, 0.0833333f, 0.09375f, 0.125f, 0.1666667f, 0.1875f, 0.25f, 0.3333333f, 0.375f, 0.5f, 0.6666667f, 0.75f,
    1.0f,    1.3333333f, 1.5f,     2.0f,   2.5f,       3.0f,    3.5f,  4.0f,       5.0f,   6.0f, 8.0f};

std::int32_t menuItem(float x, std::int32_t items) noexcept
{
    // Rounds to the nearest item: with 23 items, x = 0.5 gives 11.5, cut to 11, which is 0.75
    // beats in the division table.
    return std::clamp(static_cast<std::int32_t>(static_cast<float>(items - 1) * x + 0.5f), 0, items - 1);
}

} // namespace

const kxParameterTypeString ModLfoParams::factoryPresetType(
    "Custom|Triangle|Square|Sine|Pump|Ramp Up|Ramp Down|Pulse Up|Pulse Down|User A|User B|User C|User D|User E|User "
    "F|User G|User H",
    -1);
const kxParameterTypeString ModLfoParams::letterPresetType(
    "Custom|A|B|C|D|E|F|G|H|User A|User B|User C|User D|User E|User F|User G|User H", -1);
const kxParameterTypeLFORateMod ModLfoParams::continuousSpeedType(true);
const kxParameterTypeLFORateMod ModLfoParams::steppedSpeedType(false);
const kxParameterTypeString ModLfoParams::divisionType(
    "1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4",
    -1);
const kxParameterTypeFloat ModLfoParams::stepTimeType("%.0f", "ms", 10.0f, 1000.0f);

float ModLfoParams::divisionBeats(std::int32_t item) noexcept
{
    return divisions[static_cast<std::size_t>(std::clamp(item, 0, numDivisions - 1))];
}

void ModLfoParams::clear() noexcept
{
    changeCounter = 0;
    speedCounter = 0;
}

void ModLfoParams::setParameter(std::int32_t index, float x) noexcept
{
    if (index < 0 || index >= NumParameters)
        return;
    values[static_cast<std::size_t>(index)] = x;
    // A preset number changes no derived field, so the counters stay as they are.
    if (index == Preset)
        return;
    ++changeCounter;
    switch (index)
    {
    case Sync: synced = x > 0.5f; return;
    // Falls through because the same stored Speed value has to be converted again by the other
    // type.
    case SpeedCont: speedContinuous = x > 0.5f; [[fallthrough]];
    case Speed:
        rate = (speedContinuous ? continuousSpeedType : steppedSpeedType).normalisedToValue(values[Speed]);
        ++speedCounter;
        // The LFO's total lengths are divided by the rate, so they are stale too.
        ++lengthCounter;
        return;
    case SpeedDrift: drift = x; return;
    case TriggerMode: triggerMode = menuItem(x, 4); return;
    case Smooth:
    {
        const float u = 1.0f - x;
        // x = 0.5 gives 6.25. At x = 0 the result is 50, above the limit of 49 where ModLfo stops
        // smoothing.
        smoothTime = 50.0f * u * u * u;
        return;
    }
    case Fade: fade = x; return;
    case NumSteps: stepCount = menuItem(x, numSteps) + 1; return;
    case LoopMode: repeatMode = menuItem(x, repeatForever + 1); return;
    case LoopStart: loopStart = menuItem(x, numSteps) + 1; return;
    case LoopEnd:
        loopEnd = menuItem(x, numSteps) + 1;
        ++lengthCounter;
        return;
    default: break;
    }
    // Lengths and shapes alternate from Step1Length (12): index 17 is 5 past it, so step 2 and,
    // being odd, its shape.
    const std::int32_t step = (index - Step1Length) / 2;
    if ((index - Step1Length) % 2 == 0)
    {
        // Both units are kept up to date, so switching Sync needs no new conversion of the
        // lengths.
        beats[static_cast<std::size_t>(step)] = divisionBeats(menuItem(x, numDivisions));
        timeMs[static_cast<std::size_t>(step)] = stepTimeType.normalisedToValue(x);
        ++lengthCounter;
    }
    else
    {
        shapes[static_cast<std::size_t>(step)] = menuItem(x, numShapes);
    }
}

const kxParameterType* ModLfoParams::getParameterType(std::int32_t index, bool factoryNames) const noexcept
{
    if (index == Preset)
        return factoryNames ? &factoryPresetType : &letterPresetType;
    if (index == Speed)
        return speedContinuous ? &continuousSpeedType : &steppedSpeedType;
    // The cast gives both branches of the conditional a common pointer type.
    if (index >= Step1Length && index < NumParameters && (index - Step1Length) % 2 == 0)
        return synced ? static_cast<const kxParameterType*>(&divisionType) : &stepTimeType;
    return nullptr;
}

} // namespace Fenn::Q7M
