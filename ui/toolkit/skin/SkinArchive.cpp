/*
 * Turns one archive into a folder on disk in three passes: entry names and declared sizes are
 * gathered and checked against the caps, then the folder is made, then the entries are extracted
 * one by one. A refusal before the second pass leaves nothing on disk. The folder paths go into
 * one process-wide list that unpack fills and removeUnpackedFolders works through and empties. An
 * entry that is turned down or cannot be extracted is left out, and the rest still go in.
 */
#include "ui/toolkit/skin/SkinArchive.h"

#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/filesystem/ZipFileSystem.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace Tamber {

namespace {

std::vector<std::string>& unpackedFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

/** Writes content into a file that must not exist yet; false when it could not be written whole. */
bool writeFresh(const std::string& path, const std::vector<char>& content)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    std::size_t written = 0;
    while (written < content.size())
    {
        const ssize_t count = ::write(file, content.data() + written, content.size() - written);
        if (count <= 0)
            break;
        // A write may take fewer bytes than asked, so the next one starts after them; an error or
        // 0 ends the loop with written short.
        written += static_cast<std::size_t>(count);
    }
    // close stands first in the condition, so the descriptor is released after a short write too.
    return ::close(file) == 0 && written == content.size();
}

} // namespace

bool SkinArchive::acceptsEntryName(std::string_view name)
{
    return !name.empty() && name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           Znt::pathRefusal(name).empty();
}

std::string SkinArchive::unpack(const std::string& path, const Limits& limits)
{
    Znt::ZipFileSystem archive(path, false);
    if (!archive.isOpen())
        return {};

    std::vector<std::string> names;
    std::uint64_t bytes = 0;
    bool overCap = false;
    archive.enumerate(
        [&](const std::string& name) {
            names.push_back(name);
            bytes += archive.declaredSize(name);
            overCap = overCap || names.size() > limits.maxEntries || bytes > limits.maxBytes;
        },
        {}, -1);
    if (overCap)
        return {};

    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "vantor-skin-XXXXXX").string();
    // mkdtemp replaces the six X in place, so from here on pattern holds the real folder name.
    if (error || ::mkdtemp(pattern.data()) == nullptr)
        return {};
    const std::filesystem::path folder(pattern);
    // Noted before any entry is extracted, so a partly filled folder is removed later as well.
    unpackedFolders().push_back(pattern);

    std::vector<char> content;
    for (const std::string& name : names)
    {
        if (!acceptsEntryName(name) || archive.isLink(name))
            continue;
        const std::filesystem::path destination = folder / name;
        std::filesystem::create_directories(destination.parent_path(), error);
        if (error || !archive.extract(name, content))
            continue;
        writeFresh(destination.string(), content);
    }
    return pattern;
}

void SkinArchive::removeUnpackedFolders()
{
    std::error_code error;
    for (const std::string& folder : unpackedFolders())
        std::filesystem::remove_all(folder, error);
    unpackedFolders().clear();
}

} // namespace Tamber
