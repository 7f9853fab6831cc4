/*
 * Checks a path's kind and size before opening it, then reads the file in one go; each failure
 * returns false with a message.
 */
#include "tools/render/TextFile.h"

#include "tools/files/FileKind.h"

#include <filesystem>
#include <fstream>

namespace Render {

bool readTextFile(const std::string& path, std::size_t limit, const std::string& what, std::string& text,
                  std::string& error)
{
    std::error_code problem;
    if (const std::string kind = Tools::specialFileKind(path); !kind.empty())
    {
        error = "cannot read " + what + " " + path + ": it is " + kind + ", not a regular file";
        return false;
    }
    if (!std::filesystem::is_regular_file(path, problem))
    {
        error = what + " not found: " + path;
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, problem);
    if (problem || size > limit)
    {
        error = path + " is too large for " + what + " (at most " + std::to_string(limit / 1024) + " KiB)";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    text.assign(static_cast<std::size_t>(size), '\0');
    // The size was taken before the open, so a file that has shrunk since fails here rather than
    // passing with zero bytes at its end. An empty file asks for no bytes and succeeds.
    if (!file || !file.read(text.data(), static_cast<std::streamsize>(size)))
    {
        error = "cannot read " + what + " " + path;
        return false;
    }
    return true;
}

} // namespace Render
