/*
 * Ties the library classes in BuiltBridgedEffects to the plugin factory at compile time. The list
 * unfolds into one attach call per member, which looks up the member's table row and registers a
 * creator for it.
 */
#include "bridge/BridgeCreators.h"

#include "bridge/BridgedEffects.h"
#include "bridge/ZntQ7Effect.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"

#include <cassert>
#include <string>

namespace Znt {

namespace {

// The member over library class X goes to its row, which it answers as its descriptor.
template <class X>
void attach(PluginFactory& factory, const char* className)
{
    const std::string id = bridgedModuleId(className);
    const ZntPluginInfo* info = findModuleInfo(id);
    assert(info != nullptr && "every bridged class has its row in the module table");
    if (info == nullptr)
        return;
    // Set before the creator is attached, so a module the factory makes already finds its
    // descriptor.
    ZntQ7Effect<X>::setDescriptor(*info);
    factory.attachCreator(id, &ZntQ7Effect<X>::create);
}

template <class... Members>
void attachAll(PluginFactory& factory, std::tuple<Members...>*)
{
    (attach<typename Members::Library>(factory, Members::className), ...);
}

} // namespace

void registerBridgeCreators(PluginFactory& factory)
{
    // The null pointer only carries the list's type for deduction and is not read.
    attachAll(factory, static_cast<BuiltBridgedEffects*>(nullptr));
}

} // namespace Znt
