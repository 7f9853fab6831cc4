/*
 * Builds the data folder path from environment variables, treating an empty variable like an unset
 * one; it reads the environment but does not touch the disk.
 */
#include "platform/DataFolder.h"

#include <cstdlib>

namespace Platform {
namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string withoutTrailingSeparators(std::string path)
{
    // Stops at one character so that the root "/" survives, while "/data//" becomes "/data".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string defaultDataFolder()
{
    if (auto overridden = environment(dataFolderEnvironmentVariable); !overridden.empty())
        return withoutTrailingSeparators(overridden);

    std::string base = environment("XDG_DATA_HOME");
    if (base.empty())
    {
        // With HOME empty too, base becomes /tmp/.local/share.
        std::string home = environment("HOME");
        if (home.empty())
            home = "/tmp";
        base = withoutTrailingSeparators(home) + "/.local/share";
    }
    return withoutTrailingSeparators(base) + "/Lumenwave/Vantor FX";
}

} // namespace Platform
