/*
 * Passes the RoutingFamily tuple type to attachFamily through a typed null pointer.
 */
#include "modules/routing/RoutingCreators.h"

#include "modules/routing/RoutingFamily.h"

namespace Znt {

void registerRoutingCreators(PluginFactory& factory)
{
    attachFamily(factory, static_cast<RoutingFamily*>(nullptr));
}

} // namespace Znt
