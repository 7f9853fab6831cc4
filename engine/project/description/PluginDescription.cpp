#include "engine/project/description/PluginDescription.h"

#include "platform/DataFolder.h"

namespace Tamber {

std::string PluginDescription::getDataFolder() const
{
    // The platform's folder already ends in the vendor's and the product's names.
    if (!dataFolder.empty())
        return dataFolder;
    return Platform::defaultDataFolder();
}

} // namespace Tamber
