#pragma once

#include "framework/singletons/Executionner.h"
#include "framework/singletons/Registry.h"

#include <string>

namespace Tamber {

class Configuration;

// The process-wide set of configurations by file path, so every engine instance
// shares one object per "config.json". It owns them: its teardown (with the last
// engine instance) saves and deletes each.
class ConfigurationRegistry : public Registry<Configuration*, std::string>, public Singleton<ConfigurationRegistry>
{
public:
    ~ConfigurationRegistry() override;

    /**
     * The configuration of folder's "config.json" ("/A/B" and "/A/B/" are the same
     * file), created on first use; a missing file is first written as "{}". Null when
     * it cannot be made.
     */
    static Configuration* getConfiguration(const std::string& folder);

    /** The same for the product's default data folder. */
    static Configuration* getConfiguration();

    /** The file name of a configuration inside its folder. */
    static constexpr const char* fileName = "config.json";
};

/**
 * Appends component to path: a component beginning with "/" replaces the path;
 * otherwise a "/" is put between them unless path is empty or already ends with one.
 * Answers the path.
 */
std::string& appendPathComponent(std::string& path, const std::string& component);

} // namespace Tamber
