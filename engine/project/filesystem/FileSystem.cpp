/*
 * Builds whole-file reads and writes, copies and listings on the few virtual operations a concrete
 * file system supplies. Reads go through openFile, which pairs createHandle with Handle::open, and
 * end in readWhole, which measures the content by seeking and inflates it on request. Copies open
 * a handle on the source and pass it to the destination's addFile; copyThroughHandle is the body
 * for file systems that write through handles. Listings are filters laid over enumerate. Nothing
 * is kept between calls except the position of the handle in use.
 */
#include "engine/project/filesystem/FileSystem.h"

#include "framework/json/ZlibStream.h"

#include <algorithm>
#include <cstdio>

namespace Znt {

void FileSystem::Handle::rewind()
{
    seek(0, SEEK_SET);
}

std::size_t FileSystem::Handle::writeString(std::string_view bytes)
{
    // Elements of one byte make the answer a byte count, which overwriteFile compares with the
    // length it asked for.
    return write(bytes.data(), 1, bytes.size());
}

std::string FileSystem::readFile(const std::string& path) const
{
    return loadFile(path);
}

void FileSystem::writeFile(const std::string& path, std::string_view data)
{
    // The path goes to the handle as given, without the normalising that loadFile does.
    // overwriteFile is the variant that tells whether every byte was written.
    if (auto handle = openFile(path, modeCreate | modeBinary))
        handle->writeString(data);
}

std::string FileSystem::loadFile(std::string path) const
{
    normalizePath(path);
    auto handle = openFile(path, modeReadWhole);
    return handle ? readWhole(*handle, true) : std::string{};
}

std::string FileSystem::loadFile(const std::string& folder, const std::string& name) const
{
    return loadFile(folder + "/" + name);
}

bool FileSystem::loadBytes(const std::string& folder, const std::string& name, std::vector<std::uint8_t>& bytes) const
{
    // Cleared before the open, so a false answer leaves bytes empty and not filled with earlier
    // content.
    bytes.clear();
    std::string path = folder + "/" + name;
    normalizePath(path);
    auto handle = openFile(path, modeReadWhole);
    if (!handle)
        return false;
    // Inflating is off because a raw file may happen to begin with "x" and must come back byte for
    // byte.
    const std::string content = readWhole(*handle, false);
    bytes.assign(content.begin(), content.end());
    return true;
}

bool FileSystem::overwriteFile(const std::string& path, std::string_view data, bool truncate)
{
    // Truncating gives mode 8 | 1 = 9 ("wb"). Otherwise 4 | 1 = 5 ("r+b"), which fails on a
    // missing file and keeps any bytes beyond the new data.
    auto handle = openFile(path, truncate ? (modeCreate | modeBinary) : (modeWrite | modeBinary));
    if (!handle)
        return false;
    return handle->writeString(data) == data.size();
}

std::unique_ptr<FileSystem::Handle> FileSystem::openFile(const std::string& path, unsigned mode) const
{
    auto handle = createHandle();
    // A handle that does not open is dropped here, so callers get either an open handle or null
    // and need only one test.
    if (!handle || !handle->open(path, mode))
        return nullptr;
    return handle;
}

void FileSystem::copyAllFilesFrom(const FileSystem& source, const CopyFilter& filter)
{
    // Listed first and copied afterwards: adding to a file system while walking it
    // (a container copied into itself) would change the index under the walk.
    std::vector<std::string> paths;
    source.enumerate([&paths](const std::string& path) { paths.push_back(path); }, std::string{}, -1);

    for (const std::string& path : paths)
    {
        // Reset for each path, so flags the filter sets for one file do not carry over to the
        // next.
        std::uint8_t flags = 0;
        if (filter && !filter(path, flags))
            continue;
        // A listed path that the source does not call a file is made as a folder here, with no
        // handle opened for it.
        if (!source.exists(path))
        {
            createDirectories(path);
            continue;
        }
        if (auto handle = source.openFile(path, modeRead | modeBinary))
            addFile(*handle, path, flags, nullptr);
    }
}

std::size_t FileSystem::countFiles(const PathFilter& filter, const std::string& folder, int maxDepth) const
{
    std::size_t count = 0;
    // An empty filter counts every listed file; testing it first matters because calling an empty
    // std::function throws.
    enumerate([&](const std::string& path) { count += (!filter || filter(path)) ? 1 : 0; }, folder, maxDepth);
    return count;
}

std::vector<std::string> FileSystem::collectFilesOfType(const std::string& extension, const std::string& folder,
                                                        int maxDepth) const
{
    // The extension is given without its dot: "wav" finds "a.wav" but not "a.WAV", as the
    // comparison is exact. A file without an extension yields an empty view and cannot match,
    // since wanted holds at least the dot.
    const std::string wanted = "." + extension;
    std::vector<std::string> paths;
    enumerate(
        [&](const std::string& path) {
            if (pathExtension(path) == wanted)
                paths.push_back(path);
        },
        folder, maxDepth);
    // Listing order depends on the file system behind enumerate; sorting makes the result the same
    // for the same set of names.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> FileSystem::scriptEnumerate(const std::string& pattern) const
{
    const bool everything = pattern == "*";
    const std::string wanted = "." + pattern;
    std::vector<std::string> paths;
    enumerate(
        [&](const std::string& path) {
            if (!everything && pathExtension(path) != wanted)
                return;
            std::string clean = path;
            std::replace(clean.begin(), clean.end(), '\\', '/');
            paths.push_back(std::move(clean));
        },
        std::string{}, -1);
    return paths;
}

bool FileSystem::scriptCopyFrom(const FileSystem& source, const std::string& sourcePath,
                                const std::string& destinationPath, std::int32_t flags)
{
    auto handle = source.createHandle();
    if (!handle || !handle->open(sourcePath, modeReadWhole))
        return false;
    // Only the low byte is kept: 0x102 arrives as 2. The source handle stays open until addFile
    // has read it.
    return addFile(*handle, destinationPath, static_cast<std::uint8_t>(flags & 0xff), nullptr);
}

void FileSystem::normalizePath(std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path)
    {
        if (c == '\\')
            c = '/';
        // The test looks at what was already written, after the backslash was turned, so mixed
        // runs collapse too: "a\/b" becomes "a/b". A single leading or trailing '/' is kept.
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    path = std::move(out);
}

// The result is a view into path and is valid only as long as those characters are. "a.tar.gz"
// gives ".gz" and ".profile" gives all of itself.
std::string_view FileSystem::pathExtension(std::string_view path)
{
    // Cutting to the last component first keeps a dot in a folder name out of it: "v1.2/readme"
    // has no extension.
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : last.substr(dot);
}

std::string FileSystem::readWhole(Handle& handle, bool inflate)
{
    // The answers of seek are not consulted: a zip handle moves to its end but answers false
    // there. The size is judged by tell alone.
    handle.seek(0, SEEK_END);
    const std::int64_t size = handle.tell();
    handle.seek(0, SEEK_SET);
    if (size <= 0)
        return {};

    // The buffer grows with what is actually read: a size reported for something
    // that is not a plain file (a folder answers a huge end position) is never
    // allocated up front.
    constexpr std::size_t chunk = 1u << 20;
    const auto wanted = static_cast<std::uint64_t>(size);
    std::string content;
    while (content.size() < wanted)
    {
        const std::size_t used = content.size();
        // Each step asks for at most 1 MiB: a content of 2.5 MiB is read as 1, 1 and 0.5 MiB.
        const auto grow = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, wanted - used));
        content.resize(used + grow);
        const std::size_t got = handle.read(content.data() + used, 1, grow);
        // Cuts off the part the read did not fill, so content never ends in padding when the
        // stream is shorter than its reported size.
        content.resize(used + got);
        if (got < grow)
            break;
    }

    // A stream with bytes after its end stays as it is: the state reader that inflates it names them.
    if (inflate && !content.empty() && content.front() == 'x')
        if (auto inflated = Tamber::Zlib::inflate(content))
            return std::move(*inflated);
    return content;
}

bool FileSystem::copyThroughHandle(Handle& source, const std::string& name, Handle* destination)
{
    std::unique_ptr<Handle> created;
    if (destination == nullptr)
    {
        created = createHandle();
        destination = created.get();
    }
    // Mode 8 | 2 | 1 = 11 ("w+b") creates or empties the target before the first byte of source is
    // read.
    if (destination == nullptr || !destination->open(name, modeCreate | modeRead | modeBinary))
        return false;

    // The caller may have left the source at any position; the copy has to begin at its first
    // byte.
    source.rewind();
    bool complete = true;
    char buffer[1024];
    for (;;)
    {
        const std::size_t got = source.read(buffer, 1, sizeof buffer);
        // A short write (a full disk) must not be reported as a copied file.
        if (destination->write(buffer, 1, got) != got)
        {
            complete = false;
            break;
        }
        // A short read marks the end. 2500 bytes come as 1024, 1024 and 452; 2048 bytes take a
        // third read of 0, whose empty write also answers 0 and so counts as complete.
        if (got < sizeof buffer)
            break;
    }
    destination->close();
    return complete;
}

} // namespace Znt
