/*
 * Hands the effect list to attachFamily purely as a type: the tuple pointer is null, so no tuple
 * is built.
 */
#include "modules/effects/EffectCreators.h"

#include "modules/effects/EffectFamily.h"

namespace Znt {

void registerEffectCreators(PluginFactory& factory)
{
    attachFamily(factory, static_cast<EffectFamily*>(nullptr));
}

} // namespace Znt
