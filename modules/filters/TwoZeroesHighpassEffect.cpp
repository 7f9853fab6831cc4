#include "modules/filters/TwoZeroesHighpassEffect.h"

#include "engine/modules/registry/ModuleTable.h"

namespace Znt {

TwoZeroesHighpassEffect::TwoZeroesHighpassEffect(InstrumentContext* instrument, const std::string& name)
    : PoleZeroFilter(instrument, name)
{
}

const ZntPluginInfo& TwoZeroesHighpassEffect::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@2ZHP");
    return info;
}

Tamber::IVoiceManager* TwoZeroesHighpassEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

template class PoleZeroVoice<TwoZeroesHighpassEffect::Section>;

} // namespace Znt
