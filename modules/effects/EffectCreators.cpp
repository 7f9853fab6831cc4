#include "modules/effects/EffectCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/effects/delay/ZntDelay.h"
#include "modules/effects/dynamics/CompressorEffect.h"
#include "modules/effects/level/GainEffect.h"
#include "modules/effects/level/MonoEffect.h"
#include "modules/effects/level/PanEffect.h"
#include "modules/effects/reverb/NomadReverbEffect.h"

namespace Znt {

void registerEffectCreators(PluginFactory& factory)
{
    factory.attachCreator("@Gain", &createModule<GainEffect, ZntEffect>);
    factory.attachCreator("@Mono", &createModule<MonoEffect, ZntEffect>);
    factory.attachCreator("@Pan", &createModule<PanEffect, ZntEffect>);
    factory.attachCreator("@Compressor", &createModule<CompressorEffect, ZntEffect>);
    factory.attachCreator("@Delay", &createModule<ZntDelay, ZntEffect>);
    factory.attachCreator("@NMDVB", &createModule<NomadReverbEffect, ZntEffect>);
}

} // namespace Znt
