#include "modules/chains/ChainCreators.h"

#include "modules/chains/EffectsBus.h"
#include "modules/chains/ParallelEffectChain.h"
#include "engine/modules/registry/PluginFactory.h"

namespace Znt {

void registerChainCreators(PluginFactory& factory)
{
    factory.attachCreator("@ParallelChain", &createModule<ParallelEffectChain, ZntEffect>);
    factory.attachCreator("@FxBus", &createModule<EffectsBus, ZntEffect>);
    factory.attachScriptClass(&ParallelEffectChain::registerScriptClass);
}

} // namespace Znt
