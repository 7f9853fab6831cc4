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
    ArchiveProblem problem;
    return open(path, problem);
}

std::unique_ptr<FileSystem> open(const std::string& path, ArchiveProblem& problem)
{
    if (auto fileSystem = FileSystem::open(path, problem))
        return fileSystem;
    if (problem.message.empty() && !path.empty() && path.back() != '/')
        return FileSystem::open(path + "/", problem);
    return nullptr;
}

std::string unopenedMessage(const std::string& path, const ArchiveProblem& problem)
{
    return problem.message.empty() ? path + ": empty or missing" : problem.message;
}

} // namespace Znt::DataPath
