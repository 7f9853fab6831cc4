/*
 * Hands the factory the reverb list as a type, through a null pointer.
 */
#include "modules/reverbs/ReverbCreators.h"

#include "modules/reverbs/ReverbFamily.h"

namespace Znt {

void registerReverbCreators(PluginFactory& factory)
{
    attachFamily(factory, static_cast<ReverbFamily*>(nullptr));
}

} // namespace Znt
