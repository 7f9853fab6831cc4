/*
 * Spreads one value across a configurable number of outputs. Each read of an output goes through
 * outputFor(), which works out that output's level from the value, the output count and the mode
 * alone, so nothing is carried between reads. The settings object supplies count and mode, and
 * getNumSteps() bounds the count before any use.
 */
#include "modules/modulators/ZntValueSelector.h"

#include "engine/modules/base/ModuleDisplay.h"

#include <fmt/format.h>

#include <algorithm>

namespace Znt {

const SettingsFields<ZntValueSelector::ZntValueSelectorSettings>& ZntValueSelector::ZntValueSelectorSettings::fields()
{
    using S = ZntValueSelectorSettings;
    static const SettingsFields<S> table{
        field("nsteps", &S::nsteps, 4),
        field("interpolationMode", &S::interpolationMode, 0,
              oneOf(Stepped, ConstantPowerCrossfade, "interpolation mode")),
        field("displayCurrentOutput", &S::displayCurrentOutput, false),
    };
    return table;
}

ZntValueSelector::ZntValueSelector(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    // selectorSettings() casts getSettings() to this type without a check, so it must be in place
    // from construction on.
    setSettings(std::make_unique<ZntValueSelectorSettings>());
}

ZntValueSelector::~ZntValueSelector() = default;

std::string ZntValueSelector::getParameterName(int index)
{
    return index == Value ? "Value" : ZntModulator::getParameterName(index);
}

float ZntValueSelector::getParameterDefaultValue(int index)
{
    return index >= NumModulatorParameters ? 0.0f : ZntModulator::getParameterDefaultValue(index);
}

std::string ZntValueSelector::getParameterDisplay(int index, float value)
{
    if (index != Value || !selectorSettings().displayCurrentOutput)
        return ZntModulator::getParameterDisplay(index, value);
    // The crossfades' scale of n − 1 steps, for every mode.
    const int last = getNumSteps() - 1;
    // Adding 0.5 before the cast rounds to the nearest output: with four outputs, 0.4 gives 1.7,
    // so index 1.
    const int output = std::clamp(static_cast<int>(static_cast<float>(last) * value + 0.5f), 0, last);
    std::string name = getOutputNameAt(output);
    return name.empty() ? getModulationOutputName(output) : name;
}

std::string ZntValueSelector::getModulationOutputName(int index)
{
    return fmt::format("V{}", index + 1);
}

int ZntValueSelector::getNumSteps() const noexcept
{
    // No output leaves nothing to select; the count also sizes the link editor's lists.
    return static_cast<int>(std::clamp<std::int64_t>(selectorSettings().nsteps, 1, maxOutputs));
}

float ZntValueSelector::outputFor(unsigned output, float v) const noexcept
{
    const int n = getNumSteps();
    if (output >= static_cast<unsigned>(n))
        return 0.0f;
    const auto i = static_cast<int>(output);
    // A NaN fails the comparison and becomes 0, which keeps the integer casts below in range.
    const float x = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    const std::int64_t mode = getInterpolationMode();
    if (mode == Stepped)
    {
        // With n = 4, 0.6 selects output 2; a value of 1 would give 4, so it is held at 3.
        const int k = std::min(static_cast<int>(x * static_cast<float>(n)), n - 1);
        return i == k ? 1.0f : 0.0f;
    }
    if (mode != LinearCrossfade && mode != ConstantPowerCrossfade)
        return 0.0f;
    // A single output has nothing to fade with: it carries the whole level.
    if (n == 1)
        return 1.0f;
    const auto w = static_cast<float>(n - 1);
    const int k = static_cast<int>(w * x);
    // With n = 4, x = 0.5 gives w = 3, k = 1 and upper = 0.5, so outputs 1 and 2 get equal shares.
    // At x = 1, k is already the last output and takes everything.
    const float upper = (x - static_cast<float>(k) / w) * w;
    float share = 0.0f;
    if (i == k)
        share = 1.0f - upper;
    else if (i == k + 1)
        share = upper;
    else
        return 0.0f;
    return mode == LinearCrossfade ? share : ModuleDisplay::quarterSine(share);
}

} // namespace Znt
