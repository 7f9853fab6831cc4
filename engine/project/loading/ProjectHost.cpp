/*
 * Supplies a host's default answers: the data path and the configuration both follow from the
 * description the derived class returns, and the three requests are ignored until overridden.
 */
#include "engine/project/loading/ProjectHost.h"

#include "engine/project/description/PluginDescription.h"
#include "framework/config/ConfigurationRegistry.h"

namespace Znt {

std::string ProjectHost::getDataFilePath(const std::string& name)
{
    // Without a description the folder is empty, but the name still goes through the join.
    auto* description = getPluginDescription();
    std::string path = description != nullptr ? description->getDataFolder() : std::string();
    return Tamber::appendPathComponent(path, name);
}

Tamber::Configuration* ProjectHost::getConfiguration()
{
    auto* description = getPluginDescription();
    return description != nullptr ? Tamber::ConfigurationRegistry::getConfiguration(description->getDataFolder())
                                  : nullptr;
}

void ProjectHost::setVuMetersFireTime(unsigned) {}

void ProjectHost::loadPreset(ZntExpansion*, const std::string&) {}

void ProjectHost::evaluateScript(const std::string&) {}

} // namespace Znt
