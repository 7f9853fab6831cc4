#pragma once

#include <string>

namespace Znt {

class FileSystem;

// What is wrong with an archive that was opened to be read whole: a file that is no
// archive must not pass for an empty one, nor a truncated one for a complete one.
// The packing tool and the offline renderer report it before they use the archive.
struct ArchiveProblem
{
    std::string message;  ///< empty when the archive reads whole; else names the path
    bool readable = true; ///< false: nothing in it can be listed
};

/** The problem of the file system opened on path (a folder never has one). */
ArchiveProblem archiveProblem(const FileSystem& files, const std::string& path);

} // namespace Znt
