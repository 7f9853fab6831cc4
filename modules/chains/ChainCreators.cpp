/*
 * Passes the chain family's type list to the factory's attach helper.
 */
#include "modules/chains/ChainCreators.h"

#include "modules/chains/ChainFamily.h"

namespace Znt {

void registerChainCreators(PluginFactory& factory)
{
    attachFamily(factory, static_cast<ChainFamily*>(nullptr));
}

} // namespace Znt
