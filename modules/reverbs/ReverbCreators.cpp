#include "modules/reverbs/ReverbCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/reverbs/ZntOrbitVerb.h"

namespace Znt {

void registerReverbCreators(PluginFactory& factory)
{
    factory.attachCreator("@OVERB", &createModule<ZntOrbitVerb, ZntEffect>);
}

} // namespace Znt
