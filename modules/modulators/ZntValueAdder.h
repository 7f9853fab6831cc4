#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <string>

namespace Znt {

// "nAdder", "Adder": the sum of four values, limited to 1; bipolar, each value
// adds its distance from 0.5 and the sum is centred on 0.5. Other modulators
// drive the values through links, so the adder is a building block of control
// logic.
class ZntValueAdder : public ModuleKit<ZntValueAdder, ZntModulator, "nAdder">
{
public:
    enum Parameter
    {
        Value1 = 7, // Value1 … Value4 (7 to 10)
        Value4 = 10,
        Bipolar = 11, // the values count from 0.5
        NumParameters = 12
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntValueAdder* module) : ModulatorVoice(module) {}
        /** One control tick: the sum of the voice's values. */
        void notifySource() override;
        float getOutputValue(unsigned) override { return sum; }

    private:
        float sum = 0.0f;
    };

    using ModuleKit::ModuleKit;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The four values are bipolar while "Bipolar" is on. */
    bool isParameterBipolar(int index) override;
    /** The values as whole percents (less 50 when bipolar); "Bipolar" as ON/OFF. */
    std::string getParameterDisplay(int index, float value) override;

    bool isBipolarSum() { return getParameter(Bipolar) > 0.5f; }
};

} // namespace Znt
