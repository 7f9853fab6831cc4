#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <string>

namespace Znt {

// "nVPulse", "Value Pulse": a newly set "Value" shows on the output until the
// module's next render, then the output falls back to 0; the same value set twice
// before that render cancels the pulse.
class ZntValuePulse : public ModuleKit<ZntValuePulse, ZntModulator, "nVPulse">
{
public:
    enum Parameter
    {
        Value = 7,
        NumParameters = 8
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntValuePulse* module) : ModulatorVoice(module) {}
        /** The pulse ends. */
        bool render(float**, float**, int, int) noexcept override;
        void setParameter(int index, float value, float previous) override;
        float getOutputValue(unsigned) override { return pulseValue; }

    private:
        float pulseValue = 0.0f;
    };

    using ModuleKit::ModuleKit;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    int getNumModulationOutputs() override { return 1; }
};

} // namespace Znt
