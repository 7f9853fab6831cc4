/*
 * Turns what a file system found out when it was opened into a message, testing for the container
 * type first and the zip type second. A file system of neither type falls through to an empty
 * message.
 */
#include "engine/project/filesystem/ArchiveProblem.h"

#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"

namespace Znt {

ArchiveProblem archiveProblem(const FileSystem& files, const std::string& path)
{
    using State = VirtualFileSystem::IndexState;
    if (const auto* container = dynamic_cast<const VirtualFileSystem*>(&files))
        switch (container->indexState())
        {
        case State::intact: return {};
        case State::unreadable: return {path + " cannot be read", false};
        case State::notContainer: return {path + " is not an archive (no container header)", false};
        case State::damaged: return {path + " is damaged or truncated: some of its content could not be read", true};
        }
    if (const auto* zip = dynamic_cast<const ZipFileSystem*>(&files))
    {
        // A zip that did not open leaves nothing to list, so readable is false; damage in an open
        // one keeps readable true.
        if (!zip->isOpen())
            return {path + " is not a readable zip archive (damaged, truncated or no zip)", false};
        if (!zip->damage().empty())
            return {path + " is damaged or truncated: " + zip->damage(), true};
    }
    return {};
}

} // namespace Znt
