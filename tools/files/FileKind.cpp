/*
 * Turns a file's status into the words a message uses for it; the path form only fetches the
 * status and hands it to the other.
 */
#include "tools/files/FileKind.h"

namespace Tools {

std::string specialFileKind(const std::filesystem::file_status& status)
{
    switch (status.type())
    {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::none: return {};
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a named pipe (FIFO)";
    case std::filesystem::file_type::socket: return "a socket";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::character: return "a character device";
    default: return "no regular file";
    }
}

std::string specialFileKind(const std::string& path)
{
    std::error_code problem;
    // Given an error code, status() does not throw for a missing path but yields not_found, which
    // becomes the empty string.
    return specialFileKind(std::filesystem::status(path, problem));
}

} // namespace Tools
