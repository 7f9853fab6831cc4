#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <string>

namespace Znt {

// "nDifferentiator", "Differentiator": how its "Value" moves from one control
// block to the next. "Trend" is 1 after a rise and 0 after a fall (unchanged while
// still); "Delta" is the change, centred on 0.5 and scaled by up to 1000 by
// "Boost" before it is limited.
class ZntValueDifferentiator : public ModuleKit<ZntValueDifferentiator, ZntModulator, "nDifferentiator">
{
public:
    enum Parameter
    {
        Value = 7, // the value whose change is reported
        Boost = 8, // gain of the change: 1 + 999 × Boost
        NumParameters = 9
    };

    enum Output
    {
        Trend = 0,
        Delta = 1,
        NumOutputs = 2
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntValueDifferentiator* module) : ModulatorVoice(module) {}
        /** The modulator start, then no change yet: the current value is the previous one. */
        void start() override;
        /** One control tick: the change since the last one. */
        void notifySource() override;
        float getOutputValue(unsigned output) override;

    private:
        float previousValue = 0.0f;
        float trend = 0.0f;
        float delta = 0.0f;
    };

    using ModuleKit::ModuleKit;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    int getNumModulationOutputs() override { return NumOutputs; }
    std::string getModulationOutputName(int index) override;
    bool hasCustomOutputNames() override { return false; }
};

} // namespace Znt
