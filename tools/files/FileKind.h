#pragma once

#include <filesystem>
#include <string>

namespace Tools {

/**
 * What a file that is no regular file is, as messages name it ("a named pipe (FIFO)", "a
 * socket", "a block device", "a character device", "a folder"); empty for a regular file
 * and for nothing at all. Links are followed as status() follows them.
 */
std::string specialFileKind(const std::filesystem::file_status& status);

/** The same of the file at path, looked at without opening it (a pipe opened would wait for a writer). */
std::string specialFileKind(const std::string& path);

} // namespace Tools
