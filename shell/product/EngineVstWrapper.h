#pragma once

#include "engine/project/description/EngineParameters.h"
#include "engine/project/description/ZentraPluginDescription.h"
#include "shell/engine/EngineVst.h"

#include <string>

namespace Znt {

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
};

// The engine over the data archive archiveName in dataFolder: the description and
// the parameters are read from it before the engine is built (missing or empty files
// are reported in "Zentra Engine" boxes and the engine is built with what was read),
// and loading opens the same archive.
class EngineVstWrapper
    : private EngineFiles
    , public EngineVst
{
public:
    EngineVstWrapper(audioMasterCallback host, const std::string& dataFolder, const std::string& archiveName);

    /** The data folder given, ending in "/" unless it is empty. */
    std::string getDataFolder() override;
    /** The archive in the data folder. */
    std::string getProjectPath() override;
};

} // namespace Znt
