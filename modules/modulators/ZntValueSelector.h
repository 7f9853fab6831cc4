#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <cstdint>
#include <string>

namespace Znt {

// "nVSelector", "Output Selector": one "Value" routed to one of a configurable
// number of outputs. Stepped, the chosen output is 1 and the others 0; in the two
// crossfade modes the value glides across the outputs and the two neighbours of
// its position share the level, linearly or with constant power. Outputs are
// computed whenever they are read.
class ZntValueSelector : public ModuleKit<ZntValueSelector, ZntModulator, "nVSelector">
{
public:
    enum Parameter
    {
        Value = 7, // which output, 0..1 across them
        NumParameters = 8
    };

    // The modes of "interpolationMode".
    enum Mode
    {
        Stepped = 0,
        LinearCrossfade = 1,
        ConstantPowerCrossfade = 2
    };

    // "pluginSettings": the number of outputs, the mode and whether "Value" shows
    // the name of the output it points at.
    class ZntValueSelectorSettings : public TableSettings<ZntValueSelectorSettings>
    {
    public:
        ZntValueSelectorSettings() { reset(); }
        static const SettingsFields<ZntValueSelectorSettings>& fields();

        std::int64_t nsteps;
        /** 0 stepped, 1 linear crossfade, 2 constant-power crossfade; others give 0 everywhere. */
        std::int64_t interpolationMode;
        bool displayCurrentOutput;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntValueSelector* module) : ModulatorVoice(module), selector(module) {}
        float getOutputValue(unsigned output) override { return selector->outputFor(output, getWorkingValue(Value)); }

    private:
        ZntValueSelector* selector;
    };

    ZntValueSelector(InstrumentContext* instrument, const std::string& name);
    ~ZntValueSelector() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** With displayCurrentOutput: the name of the output "Value" points at. */
    std::string getParameterDisplay(int index, float value) override;
    int getNumModulationOutputs() override { return getNumSteps(); }
    /** "V1", "V2", … */
    std::string getModulationOutputName(int index) override;
    bool hasCustomOutputNames() override { return true; }

    /** The number of outputs: nsteps, at least 1 (and at most maxOutputs). */
    int getNumSteps() const noexcept;
    std::int64_t getInterpolationMode() const noexcept { return selectorSettings().interpolationMode; }
    /** Output output's value for "Value" v. */
    float outputFor(unsigned output, float v) const noexcept;

    const ZntValueSelectorSettings& selectorSettings() const noexcept
    {
        return static_cast<const ZntValueSelectorSettings&>(*getSettings());
    }

    /** More outputs than any rack can link. */
    static constexpr int maxOutputs = 1024;
};

} // namespace Znt
