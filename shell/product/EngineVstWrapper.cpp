#include "shell/product/EngineVstWrapper.h"

#include "engine/project/description/DataPath.h"

namespace Znt {

namespace {

std::string archivePath(const std::string& folder, const std::string& archive)
{
    if (folder.empty() || folder.back() == '/')
        return folder + archive;
    return folder + "/" + archive;
}

// The description has told what keeps the data from opening (missing, damaged); the
// parameters' loader would tell the same problem a second time.
EngineParameters parametersOf(const std::string& path)
{
    return DataPath::open(path) != nullptr ? EngineParameters(path) : EngineParameters();
}

} // namespace

EngineFiles::EngineFiles(const std::string& folder, const std::string& archive)
    : dataFolder(folder), archiveName(archive), description(archivePath(folder, archive)),
      parameters(parametersOf(archivePath(folder, archive)))
{
    // The face reads "config.json" and the data paths from the description's folder.
    description.setDataFolder(folder);
}

EngineVstWrapper::EngineVstWrapper(audioMasterCallback host, const std::string& folder, const std::string& archive)
    : EngineFiles(folder, archive), EngineVst(host, &description, &parameters)
{
    startUpHold.reset();
}

void EngineVstWrapper::open()
{
    const Platform::AlertHold hold(&alertLog);
    EngineVst::open();
}

std::string EngineVstWrapper::getDataFolder()
{
    std::string folder = dataFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string EngineVstWrapper::getProjectPath()
{
    return getDataFilePath(archiveName);
}

} // namespace Znt
