#pragma once

#include "framework/plugin/InternalPlugin.h"

namespace Znt {

// Holds the instrument's registry of live modules by uid. A base of its own so
// that the registry exists before the instrument registers itself in it.
class PluginsRegistryHolder
{
public:
    PluginsRegistryHolder() = default;
    PluginsRegistryHolder(const PluginsRegistryHolder&) = delete;
    PluginsRegistryHolder& operator=(const PluginsRegistryHolder&) = delete;
    virtual ~PluginsRegistryHolder() = default;

protected:
    Tamber::InternalPluginRegistry registry;
};

} // namespace Znt
