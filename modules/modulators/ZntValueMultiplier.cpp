#include "modules/modulators/ZntValueMultiplier.h"

#include "engine/modules/registry/ModuleTable.h"

namespace Znt {

const ZntPluginInfo& ZntValueMultiplier::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("nMultiplier");
    return info;
}

std::string ZntValueMultiplier::getParameterName(int index)
{
    switch (index)
    {
        case Value1: return "Value1";
        case Value2: return "Value2";
        default: return ZntModulator::getParameterName(index);
    }
}

float ZntValueMultiplier::getParameterDefaultValue(int index)
{
    return index >= NumModulatorParameters ? 1.0f : ZntModulator::getParameterDefaultValue(index);
}

Tamber::IVoiceManager* ZntValueMultiplier::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 1);
}

} // namespace Znt
