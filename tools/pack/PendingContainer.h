#pragma once

#include "engine/project/filesystem/ContainerFileSystem.h"
#include "tools/files/ReplacementFile.h"

#include <memory>
#include <string>

namespace Znt {

// The container pack writes, whole or not at all (a Tools::ReplacementFile): its bytes go
// into a temporary file created exclusively beside the output (".NAME.XXXXXX"; a link named
// as the output is followed to the file it names, which is the one replaced), written
// through the descriptor that created it and never by its name, and renamed over the output
// only when committed. A failed pack, or one that a signal ends (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, the ones whose default ends the process and that it does not ignore),
// leaves the earlier container as it was and removes the temporary; after SIGKILL a
// temporary may remain, never a partial container under the output's name.
//
// Threads: the caller's; the signal handler reads only what open() publishes.
class PendingContainer
{
public:
    /** Creates the temporary beside output; false with a message naming output when it cannot. */
    bool open(const std::string& output, std::string& error);

    /** The container being written, through the temporary's descriptor; only between open and commit. */
    VirtualFileSystem& container() noexcept { return *writer; }

    /** The temporary's path, for messages. */
    const std::string& path() const noexcept { return file.path(); }

    /** Puts the temporary on disk and renames it over the output; false with a message naming it. */
    bool commit(std::string& error);

    /** Removes the temporary; the output stays as it was. */
    void discard() noexcept;

private:
    Tools::ReplacementFile file;
    std::unique_ptr<VirtualFileSystem> writer;
};

} // namespace Znt
