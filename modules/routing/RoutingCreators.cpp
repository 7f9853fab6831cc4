#include "modules/routing/RoutingCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/routing/BusSendEffect.h"
#include "modules/routing/Crossover2BandsEffect.h"
#include "modules/routing/Crossover3BandsEffect.h"
#include "modules/routing/Crossover4BandsEffect.h"
#include "modules/routing/MidSideProcessorEffect.h"

namespace Znt {

void registerRoutingCreators(PluginFactory& factory)
{
    factory.attachCreator("@Crossover2", &createModule<Crossover2BandsEffect, ZntEffect>);
    factory.attachCreator("@Crossover", &createModule<Crossover3BandsEffect, ZntEffect>);
    factory.attachCreator("@Crossover4", &createModule<Crossover4BandsEffect, ZntEffect>);
    factory.attachCreator("@MSPR", &createModule<MidSideProcessorEffect, ZntEffect>);
    factory.attachCreator("@BusSend", &createModule<BusSendEffect, ZntEffect>);
}

} // namespace Znt
