#pragma once

#include "engine/project/description/EngineParameters.h"
#include "engine/project/description/ZentraPluginDescription.h"
#include "platform/Alert.h"
#include "shell/engine/EngineVst.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Znt {

// What an instance told without a window (see Platform::AlertHold), kept for its
// editor, and the hold over its alerts while it is made: a base before the others, so
// that the reading of the data is held too.
class EngineAlerts
{
protected:
    EngineAlerts() : startUpHold(std::in_place, &alertLog) {}

    Platform::AlertLog alertLog;
    std::optional<Platform::AlertHold> startUpHold;
};

// What the engine is built from, read before the engine: the product's description
// and parameter files of the archive in the data folder. A base of its own so that
// it exists before the engine and goes after it.
class EngineFiles
{
protected:
    EngineFiles(const std::string& dataFolder, const std::string& archiveName);

    std::string dataFolder;
    std::string archiveName;
    ZentraPluginDescription description;
    EngineParameters parameters;
    // The product's id and program count as the plug-in was built with them; 0 when no
    // product is built in.
    int32_t builtInId = 0;
    int32_t builtInPrograms = 0;
    // True when the plug-in carries its product's files: they decide what a host sees.
    bool productBuiltIn = false;
};

// The engine over the data archive archiveName in dataFolder: the description and
// the parameters are read from it before the engine is built (missing or empty files
// are reported in "Zentra Engine" boxes and the engine is built with what was read),
// and loading opens the same archive.
class EngineVstWrapper : private EngineAlerts, private EngineFiles, public EngineVst
{
public:
    EngineVstWrapper(audioMasterCallback host, const std::string& dataFolder, const std::string& archiveName);

    /** Loads the engine with its alerts held: a host opening it waits for no click. */
    void open() override;

    /** What the engine told without a window, for its editor. */
    Platform::AlertLog& getAlertLog() noexcept { return alertLog; }

    /** The data folder given, ending in "/" unless it is empty. */
    std::string getDataFolder() override;
    /** The archive in the data folder. */
    std::string getProjectPath() override;
};

} // namespace Znt
