/*
 * Declares a modulator whose voice adds no state: its output getter multiplies the two working
 * values at each read, so no control tick has to come first.
 */
#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <string>

namespace Znt {

// "nMultiplier", "Multiplier": the product of two values, computed whenever the
// output is read.
class ZntValueMultiplier : public ModuleKit<ZntValueMultiplier, ZntModulator, "nMultiplier">
{
public:
    enum Parameter
    {
        Value1 = 7,
        Value2 = 8,
        NumParameters = 9
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntValueMultiplier* module) : ModulatorVoice(module) {}
        // The output index is ignored; 0.5 and 0.4 give 0.2.
        float getOutputValue(unsigned) override { return getWorkingValue(Value1) * getWorkingValue(Value2); }
    };

    using ModuleKit::ModuleKit;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
};

} // namespace Znt
