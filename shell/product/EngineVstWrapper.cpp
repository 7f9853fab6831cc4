#include "shell/product/EngineVstWrapper.h"

namespace Znt {

namespace {

std::string archivePath(const std::string& folder, const std::string& archive)
{
    if (folder.empty() || folder.back() == '/')
        return folder + archive;
    return folder + "/" + archive;
}

} // namespace

EngineFiles::EngineFiles(const std::string& folder, const std::string& archive)
    : dataFolder(folder), archiveName(archive), description(archivePath(folder, archive)),
      parameters(archivePath(folder, archive))
{
    // The face reads "config.json" and the data paths from the description's folder.
    description.setDataFolder(folder);
}

EngineVstWrapper::EngineVstWrapper(audioMasterCallback host, const std::string& folder, const std::string& archive)
    : EngineFiles(folder, archive), EngineVst(host, &description, &parameters)
{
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
