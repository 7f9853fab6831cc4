#include "modules/filters/FilterCreators.h"

#include "modules/filters/FilterFamily.h"

namespace Znt {

void registerFilterCreators(PluginFactory& factory)
{
    attachFamily(factory, static_cast<FilterFamily*>(nullptr));
}

} // namespace Znt
