#include "engine/modules/registry/PluginFactory.h"

#include "engine/modules/registry/ModuleTable.h"
#include "framework/singletons/Executionner.h"

#include <cstdint>

namespace Znt {

namespace {

template <class B>
void addVersions(picojson::object& versions, bool includeAll)
{
    for (const auto& [id, entry] : Tamber::GlobalFactory<B>::getInstance()->entries())
    {
        const std::int64_t version = entry.info != nullptr ? entry.info->version : 0;
        if (includeAll || version != 0)
            versions[id] = picojson::value(version);
    }
}

// A minimum version given as a number of either JSON kind; anything else can
// never be satisfied.
bool isSatisfied(std::int64_t installed, const picojson::value& minimum)
{
    if (minimum.is<std::int64_t>())
        return installed >= minimum.get<std::int64_t>();
    if (minimum.is<double>())
        return static_cast<double>(installed) >= minimum.get<double>();
    return false;
}

} // namespace

PluginFactory::PluginFactory()
{
    registerModules();
}

PluginFactory* PluginFactory::getInstance()
{
    return Tamber::Singleton<PluginFactory>::getInstance();
}

picojson::value PluginFactory::getModuleVersions(bool includeAll) const
{
    picojson::object versions;
    addVersions<ZntOsc>(versions, includeAll);
    addVersions<ZntEffect>(versions, includeAll);
    addVersions<ZntModulator>(versions, includeAll);
    addVersions<ZntMidiPlayer>(versions, includeAll);
    addVersions<ZntUtility>(versions, includeAll);
    return picojson::value(std::move(versions));
}

bool PluginFactory::checkModuleVersions(const picojson::value& required) const
{
    if (!required.is<picojson::object>())
        return false;
    const picojson::value installed = getModuleVersions(true);
    const picojson::object& versions = installed.get<picojson::object>();
    for (const auto& [id, minimum] : required.get<picojson::object>())
    {
        const auto found = versions.find(id);
        if (found == versions.end() || !isSatisfied(found->second.get<std::int64_t>(), minimum))
            return false;
    }
    return true;
}

void PluginFactory::registerScriptClasses(duk_context*)
{
    // The four classes with script methods of their own (the sampler, the freedraw
    // curve, the parallel chain and the macro control) are registered here, each
    // after its prototype was linked to its kind's, once they exist.
}

} // namespace Znt
