#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"

#include <filesystem>

namespace Znt {

std::unique_ptr<FileSystem> FileSystem::open(const std::string& path, bool)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return nullptr;
    if (std::filesystem::is_directory(status))
        return std::make_unique<PhysicalFileSystem>(path);
    if (!std::filesystem::is_regular_file(status))
        return nullptr;
    // Exactly ".zip": data.zntz, and archives named in upper case, are containers.
    if (pathExtension(path) == ".zip")
        return std::make_unique<ZipFileSystem>(path, false);
    return std::make_unique<VirtualFileSystem>(path);
}

} // namespace Znt
