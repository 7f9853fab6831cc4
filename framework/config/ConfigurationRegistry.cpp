/*
 * Hands out one configuration per file path and deletes them all at teardown. A request builds the
 * path, looks it up, and on a miss puts a file in place before constructing the object.
 */
#include "framework/config/ConfigurationRegistry.h"

#include "framework/config/Configuration.h"
#include "platform/DataFolder.h"

#include <filesystem>
#include <fstream>

namespace Tamber {

ConfigurationRegistry::~ConfigurationRegistry()
{
    // Each configuration saves itself as it goes; take the map first so their
    // destructors find nothing left to remove.
    MapType owned;
    owned.swap(map_);
    for (auto& [path, configuration] : owned)
        delete configuration;
}

Configuration* ConfigurationRegistry::getConfiguration(const std::string& folder)
{
    try
    {
        std::string path = folder;
        appendPathComponent(path, fileName);

        auto* registry = getInstance();
        if (auto* existing = registry->get(path))
            return existing;

        std::error_code error;
        if (!std::filesystem::exists(path, error))
        {
            // The stream closes at the end of this block, so the text is written out before the
            // constructor reads the file.
            std::ofstream out(path);
            out << "{}";
        }
        // The constructor enters the new object in the registry itself, so the next request for
        // this path finds it.
        return new Configuration(path);
    }
    catch (...)
    {
        return nullptr;
    }
}

Configuration* ConfigurationRegistry::getConfiguration()
{
    return getConfiguration(Platform::defaultDataFolder());
}

std::string& appendPathComponent(std::string& path, const std::string& component)
{
    if (!component.empty() && component.front() == '/')
    {
        path = component;
        return path;
    }
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += component;
    return path;
}

} // namespace Tamber
