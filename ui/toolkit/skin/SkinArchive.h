#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tamber {

// Zipped skins, unpacked into private folders: each archive gets a fresh folder made
// by mkdtemp (readable by this user only) under the system's temporary folder, and
// every folder made so far is removed by removeUnpackedFolders (the skin store does
// it when it is torn down). Archives are outside input: an entry whose name is
// absolute, holds a backslash or a ".." component, or that is a symbolic link is
// skipped; files are created fresh (O_EXCL, never through a link); an archive with
// more entries or more bytes than the caps is refused whole.
//
// Threads: the UI thread.
class SkinArchive
{
public:
    // How much an archive may hold.
    struct Limits
    {
        /** Most entries. */
        std::size_t maxEntries = 4096;
        /** Most bytes of all entries together, uncompressed. */
        std::uint64_t maxBytes = std::uint64_t(256) << 20;
    };

    /** The folder the archive at path was unpacked into; empty when it was refused or unreadable. */
    static std::string unpack(const std::string& path, const Limits& limits);
    /** The same within the default limits. */
    static std::string unpack(const std::string& path) { return unpack(path, Limits{}); }

    /** True when an entry of that name may be written below the folder. */
    static bool acceptsEntryName(std::string_view name);

    /** Removes every folder unpack made (with its content). */
    static void removeUnpackedFolders();
};

} // namespace Tamber
