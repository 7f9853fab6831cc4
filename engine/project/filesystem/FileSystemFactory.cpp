/*
 * Chooses the concrete file system for a path by what is on disk: a folder, a file ending in
 * ".zip", or another regular file. openAsItIs makes the choice and records the archive's problem;
 * both open overloads go through it and drop the file system when a problem message was set.
 */
#include "engine/project/filesystem/ArchiveProblem.h"
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"

#include <filesystem>

namespace Znt {

std::unique_ptr<FileSystem> FileSystem::openAsItIs(const std::string& path, ArchiveProblem& problem)
{
    // Reset before the early returns, so that a problem left from an earlier call is not taken by
    // open for this path's.
    problem = {};
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return nullptr;
    if (std::filesystem::is_directory(status))
        return std::make_unique<PhysicalFileSystem>(path);
    if (!std::filesystem::is_regular_file(status))
        return nullptr;
    // Exactly ".zip": data.zntz, and archives named in upper case, are containers.
    std::unique_ptr<FileSystem> files;
    if (pathExtension(path) == ".zip")
        files = std::make_unique<ZipFileSystem>(path, false);
    else
        files = std::make_unique<VirtualFileSystem>(path);
    problem = archiveProblem(*files, path);
    return files;
}

std::unique_ptr<FileSystem> FileSystem::open(const std::string& path, ArchiveProblem& problem)
{
    auto files = openAsItIs(path, problem);
    // An empty message covers two cases: the file system opened, or files is already null because
    // nothing usable is there.
    return problem.message.empty() ? std::move(files) : nullptr;
}

std::unique_ptr<FileSystem> FileSystem::open(const std::string& path, bool)
{
    ArchiveProblem problem;
    return open(path, problem);
}

} // namespace Znt
