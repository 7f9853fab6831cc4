#include "engine/project/description/DataPath.h"

#include <filesystem>
#include <system_error>

namespace Znt::DataPath {

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string absolute(const std::string& path)
{
    std::error_code error;
    auto absolutePath = std::filesystem::absolute(path, error);
    return error ? path : absolutePath.string();
}

std::unique_ptr<FileSystem> open(const std::string& path)
{
    if (auto fileSystem = FileSystem::open(path, true))
        return fileSystem;
    if (!path.empty() && path.back() != '/')
        return FileSystem::open(path + "/", true);
    return nullptr;
}

} // namespace Znt::DataPath
