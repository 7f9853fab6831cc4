#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/filters/ZntFilter.h"
#include "framework/display/ValueTexts.h"
#include "modules/filters/shared/CutoffNotes.h"

#include <string>
#include <utility>

namespace Znt::Filter {

// The module side that the gliding analog-model filters (the driven low-pass, the OTA
// and the SH-101) share: their row of the module table, their parameter count, a
// Cutoff parameter that is a note of the default tuning scale ("cutoffOffset" added),
// and the glide times of their settings. A module derives from
// NoteCutoffFilter<Class, "@Id"> and names its settings class FilterSettings; one whose
// cutoff is scaled further hides cutoffToFrequency and overrides toNormalizedValue.
template <class Module, ModuleId Id>
class NoteCutoffFilter : public ModuleRow<Module, ZntFilter, Id>
{
public:
    using ModuleRow<Module, ZntFilter, Id>::ModuleRow;

    int getNumParameters() override { return Module::NumParameters; }
    std::pair<float, float> getParameterRange(int index) override
    {
        if (index == Module::Cutoff)
            return {module().cutoffToFrequency(0.0f), module().cutoffToFrequency(1.0f)};
        return ZntFilter::getParameterRange(index);
    }
    /** A frequency in Hz for Cutoff becomes its normalised value through the default tuning scale. */
    float toNormalizedValue(int index, float value) override
    {
        if (index != Module::Cutoff)
            return ZntFilter::toNormalizedValue(index, value);
        return frequencyToCutoffValue(value, filterSettings().cutoffOffset);
    }
    std::string getParameterDisplay(int index, float value) override
    {
        if (index == Module::Cutoff)
            return Tamber::formatFrequency(module().cutoffToFrequency(value));
        return ZntFilter::getParameterDisplay(index, value);
    }

    /** The cutoff in Hz of a normalised Cutoff value. */
    float cutoffToFrequency(float value) const { return cutoffNoteToFrequency(value, filterSettings().cutoffOffset); }
    float getCutoffSmoothingTimeMs() const noexcept { return filterSettings().cutoffSmoothingTimeMs; }
    float getRezSmoothingTimeMs() const noexcept { return filterSettings().rezSmoothingTimeMs; }
    const auto& filterSettings() const noexcept
    {
        return static_cast<const typename Module::FilterSettings&>(*this->getSettings());
    }

private:
    const Module& module() const noexcept { return static_cast<const Module&>(*this); }
};

} // namespace Znt::Filter
