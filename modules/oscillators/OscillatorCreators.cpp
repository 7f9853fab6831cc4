#include "modules/oscillators/OscillatorCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/oscillators/BrevoOsc.h"
#include "modules/oscillators/VireoOsc.h"
#include "modules/oscillators/WavetableOsc.h"

namespace Znt {

void registerOscillatorCreators(PluginFactory& factory)
{
    factory.attachCreator("@WTOSC", &createModule<Osc::WavetableOsc, ZntOsc>);
    factory.attachCreator("@Vireo", &createModule<Osc::VireoOsc, ZntOsc>);
    factory.attachCreator("@BrevoOsc", &createModule<Osc::BrevoOsc, ZntOsc>);
}

} // namespace Znt
