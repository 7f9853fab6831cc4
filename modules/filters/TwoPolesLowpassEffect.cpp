#include "modules/filters/TwoPolesLowpassEffect.h"

#include "engine/modules/registry/ModuleTable.h"

namespace Znt {

TwoPolesLowpassEffect::TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name)
    : PoleZeroFilter(instrument, name)
{
}

const ZntPluginInfo& TwoPolesLowpassEffect::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@2PLP");
    return info;
}

Tamber::IVoiceManager* TwoPolesLowpassEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

template class PoleZeroVoice<TwoPolesLowpassEffect::Section>;

} // namespace Znt
