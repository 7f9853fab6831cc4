#pragma once

#include "tools/render/ReplacementFile.h"

#include <string>

namespace Znt {

// The container pack writes, whole or not at all (a Render::ReplacementFile): its bytes
// go into a temporary file created exclusively beside the output (".NAME.XXXXXX"; a link
// named as the output is followed to the file it names, which is the one replaced),
// renamed over the output only when committed. A failed pack, or one that a signal ends
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, the ones whose default ends the process and
// that it does not ignore), leaves the earlier container as it was and removes the
// temporary; after SIGKILL a temporary may remain, never a partial container under the
// output's name.
//
// Threads: the caller's; the signal handler reads only what open() publishes.
class PendingContainer
{
public:
    /** Creates the temporary beside output; false with a message naming output when it cannot. */
    bool open(const std::string& output, std::string& error);

    /** The temporary's path, for the container's writer. */
    const std::string& path() const noexcept { return file.path(); }

    /** Puts the temporary on disk and renames it over the output; false with a message naming it. */
    bool commit(std::string& error) { return file.commit(error); }

    /** Removes the temporary; the output stays as it was. */
    void discard() noexcept { file.discard(); }

private:
    Render::ReplacementFile file;
};

} // namespace Znt
