#include "engine/project/filesystem/ZipFileSystem.h"

#include "engine/project/filesystem/ConfinedPath.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace Znt {

namespace {

// Deflate cannot expand more than about 1032 to 1: a larger declared size is a lie,
// and a stored entry is exactly as long as its compressed data.
constexpr std::uint64_t maxDeflateRatio = 1032;
constexpr std::uint64_t deflateSlack = 1024;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

/** A name as messages show it: printable ASCII as it is, every other byte as "?". */
std::string shownName(const std::string& name)
{
    std::string shown;
    for (const char c : name)
        shown += c >= 0x20 && c < 0x7f ? c : '?';
    return "\"" + shown + "\"";
}

unzFile asReader(void* archive)
{
    return static_cast<unzFile>(archive);
}

zipFile asWriter(void* archive)
{
    return static_cast<zipFile>(archive);
}

} // namespace

ZipFileSystem::ZipFileSystem(std::string path, bool writing) : archivePath(std::move(path)), writing(writing)
{
    if (writing)
    {
        archive = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
        return;
    }

    std::error_code error;
    archiveSize = std::filesystem::file_size(archivePath, error);
    if (error)
        return;
    archive = unzOpen64(archivePath.c_str());
    if (archive != nullptr)
        readDirectory();
}

void ZipFileSystem::readDirectory()
{
    // The directory is read once into our own list, so that names of any length
    // can be found and listed without asking the archive again.
    const unzFile reader = asReader(archive);
    unz_global_info64 global{};
    const std::uint64_t declared = unzGetGlobalInfo64(reader, &global) == UNZ_OK ? global.number_entry : 0;
    std::uint64_t records = 0;
    std::uint64_t firstUnreadable = 0; // its number from 1; 0 while every record read
    // The local headers are read straight from the file: minizip checks only that their
    // names are as long as the directory's.
    std::FILE* raw = std::fopen(archivePath.c_str(), "rb");
    std::string renamed; // the first record whose local header names another file
    std::uint64_t renamedRecords = 0;
    int status = unzGoToFirstFile(reader);
    for (; status == UNZ_OK; status = unzGoToNextFile(reader))
    {
        ++records;
        unz_file_info64 info{};
        Entry entry;
        unz64_file_pos position{};
        bool readable = unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
        if (readable)
        {
            entry.name.assign(info.size_filename, '\0');
            readable = unzGetCurrentFileInfo64(reader, &info, entry.name.data(), info.size_filename, nullptr, 0,
                                               nullptr, 0) == UNZ_OK &&
                       unzGetFilePos64(reader, &position) == UNZ_OK;
        }
        if (!readable)
        {
            if (firstUnreadable == 0)
                firstUnreadable = records;
            continue;
        }
        // An archiver writes a file's name twice, in its local header and in the directory:
        // two names are damage, and the file is extracted under neither.
        if (const std::string local = localName(raw, entry.name.size()); !local.empty() && local != entry.name)
        {
            if (renamedRecords++ == 0)
                renamed = "record " + std::to_string(records) + " names its file " + shownName(entry.name) +
                          " in the directory and " + shownName(local) + " in its local header";
            continue;
        }
        entry.positionInDirectory = position.pos_in_zip_directory;
        entry.number = position.num_of_file;
        entry.compressedSize = info.compressed_size;
        entry.size = info.uncompressed_size;
        entry.method = info.compression_method;
        entry.isFolder = !entry.name.empty() && entry.name.back() == '/';
        // Unix archivers keep the file's mode in the high half of the external attributes.
        constexpr unsigned long unixHost = 3;
        constexpr unsigned long typeBits = 0170000;
        constexpr unsigned long linkType = 0120000;
        entry.isLink = (info.version >> 8) == unixHost && ((info.external_fa >> 16) & typeBits) == linkType;
        entries.push_back(std::move(entry));
    }

    if (raw != nullptr)
        std::fclose(raw);
    // A record whose lengths are damaged cannot be read, and the walk cannot step past
    // it: the records read fall short of the count the directory's end declares. An
    // archive of no entries has no first record to go to.
    const bool walkedToTheEnd = status == UNZ_END_OF_LIST_OF_FILE || (declared == 0 && records == 0);
    if (!(walkedToTheEnd && firstUnreadable == 0 && records == declared))
    {
        if (firstUnreadable == 0)
            firstUnreadable = records + 1;
        const std::uint64_t total = std::max({declared, records, firstUnreadable});
        const std::uint64_t lost = total - entries.size() - renamedRecords;
        damageReport = std::to_string(lost) + " of its " + std::to_string(total) + " directory records cannot be read" +
                       (lost == 1 ? ": record " : ", the first is record ") + std::to_string(firstUnreadable);
    }
    if (!renamed.empty())
        damageReport += (damageReport.empty() ? "" : "; ") + renamed;
}

std::string ZipFileSystem::localName(std::FILE* raw, std::size_t length) const
{
    // Where the current record's data starts, less its local extra field and name; a local
    // header minizip cannot open is left to extraction, which refuses it.
    const unzFile reader = asReader(archive);
    if (raw == nullptr || length == 0 || unzOpenCurrentFile(reader) != UNZ_OK)
        return {};
    const ZPOS64_T data = unzGetCurrentFileZStreamPos64(reader);
    const int extra = unzGetLocalExtrafield(reader, nullptr, 0);
    unzCloseCurrentFile(reader);
    if (extra < 0 || data < static_cast<ZPOS64_T>(extra) + length)
        return {};
    std::string name(length, '\0');
    const auto start = static_cast<off_t>(data - static_cast<ZPOS64_T>(extra) - length);
    if (::fseeko(raw, start, SEEK_SET) != 0 || std::fread(name.data(), 1, length, raw) != length)
        return {};
    return name;
}

ZipFileSystem::~ZipFileSystem()
{
    if (archive == nullptr)
        return;
    if (writing)
        zipClose(asWriter(archive), nullptr);
    else
        unzClose(asReader(archive));
}

const ZipFileSystem::Entry* ZipFileSystem::find(const std::string& name) const
{
    for (const Entry& entry : entries)
        if (equalIgnoringAsciiCase(entry.name, name))
            return &entry;
    return nullptr;
}

bool ZipFileSystem::extract(const std::string& name, std::vector<char>& content) const
{
    content.clear();
    const Entry* entry = find(name);
    if (entry == nullptr)
        return false;
    EntryStream stream(*this, *entry);
    bool ok = stream.isOpen();
    // The buffer only grows with what really inflates.
    constexpr std::uint64_t chunk = 1u << 16;
    while (ok && content.size() < entry->size)
    {
        const std::size_t used = content.size();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, entry->size - used));
        content.resize(used + wanted);
        ok = stream.read(content.data() + used, wanted) == static_cast<long>(wanted);
    }
    ok = stream.finish() && ok;
    if (!ok)
        content.clear();
    return ok;
}

ZipFileSystem::EntryStream::EntryStream(const ZipFileSystem& owner, const Entry& entry)
    : archive(owner.archive), size(entry.size)
{
    if (archive == nullptr || owner.writing)
        return;
    // Sizes come from the archive itself: checked against the archive's size before
    // they are used.
    if (entry.compressedSize > owner.archiveSize)
        return;
    if (entry.method == 0 && entry.size != entry.compressedSize)
        return;
    if (entry.size > entry.compressedSize * maxDeflateRatio + deflateSlack)
        return;
    const unzFile reader = asReader(archive);
    const unz64_file_pos position{entry.positionInDirectory, entry.number};
    open = unzGoToFilePos64(reader, &position) == UNZ_OK && unzOpenCurrentFile(reader) == UNZ_OK;
}

ZipFileSystem::EntryStream::~EntryStream()
{
    if (open)
        unzCloseCurrentFile(asReader(archive));
}

long ZipFileSystem::EntryStream::read(void* buffer, std::size_t count)
{
    if (!open)
        return -1;
    const auto wanted = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
    const int got = unzReadCurrentFile(asReader(archive), buffer, wanted);
    if (got < 0)
        return -1;
    done += static_cast<std::uint64_t>(got);
    return got;
}

bool ZipFileSystem::EntryStream::finish()
{
    if (!open)
        return false;
    open = false;
    // minizip stops at the declared size and checks the CRC only when it got there:
    // content cut short passes its close, so the count is compared here.
    char extra = 0;
    const bool nothingBeyond = unzReadCurrentFile(asReader(archive), &extra, 1) == 0;
    return (unzCloseCurrentFile(asReader(archive)) == UNZ_OK) && nothingBeyond && done == size;
}

bool ZipFileSystem::isLink(const std::string& name) const
{
    const Entry* entry = find(name);
    return entry != nullptr && entry->isLink;
}

std::uint64_t ZipFileSystem::declaredSize(const std::string& name) const
{
    const Entry* entry = find(name);
    return entry != nullptr ? entry->size : 0;
}

std::unique_ptr<FileSystem::Handle> ZipFileSystem::createHandle() const
{
    if (writing)
        return nullptr;
    return std::make_unique<ZipHandle>(*this);
}

bool ZipFileSystem::remove(const std::string&)
{
    return false;
}

bool ZipFileSystem::rename(const std::string&, const std::string&)
{
    return false;
}

bool ZipFileSystem::addEntry(const std::string& name, const std::string& content)
{
    zip_fileinfo info{};
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
    const zipFile writer = asWriter(archive);
    if (zipOpenNewFileInZip64(writer, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, content.size() >= 0xffffffffu ? 1 : 0) != ZIP_OK)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < content.size();)
    {
        const auto count = static_cast<unsigned>(std::min<std::size_t>(1u << 20, content.size() - done));
        ok = zipWriteInFileInZip(writer, content.data() + done, count) == ZIP_OK;
        done += count;
    }
    return (zipCloseFileInZip(writer) == ZIP_OK) && ok;
}

bool ZipFileSystem::addFile(Handle& source, const std::string& name, std::uint8_t, Handle*)
{
    if (!writing || archive == nullptr || !acceptConfinedPath(name))
        return false;
    const std::string content = readWhole(source, true);
    if (content.empty())
        return false;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash > 0)
        createDirectories(name.substr(0, slash));
    return addEntry(name, content);
}

void ZipFileSystem::enumerate(const EnumerateCallback& callback, const std::string& folder, int maxDepth) const
{
    if (writing)
        return;
    std::string_view base = folder;
    if (!base.empty() && base.back() == '/')
        base.remove_suffix(1);

    for (const Entry& entry : entries)
    {
        if (entry.isFolder)
            continue;
        std::string_view relative = entry.name;
        if (!base.empty())
        {
            if (relative.size() <= base.size() + 1 || relative.substr(0, base.size()) != base ||
                relative[base.size()] != '/')
                continue;
            relative.remove_prefix(base.size() + 1);
        }
        if (maxDepth >= 0 && std::count(relative.begin(), relative.end(), '/') > maxDepth)
            continue;
        callback(std::string(relative));
    }
}

bool ZipFileSystem::exists(const std::string& path) const
{
    return !writing && find(path) != nullptr;
}

bool ZipFileSystem::isHidden(const std::string&) const
{
    return false;
}

bool ZipFileSystem::createDirectories(const std::string& path)
{
    if (!acceptConfinedPath(path))
        return false;
    if (!writing || archive == nullptr)
        return true;
    std::string accumulated;
    std::size_t start = 0;
    while (start < path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
        {
            accumulated += path.substr(start, end - start) + "/";
            addEntry(accumulated, std::string{});
        }
        start = end + 1;
    }
    return true;
}

std::string ZipFileSystem::getRootPath() const
{
    return archivePath;
}

ZipFileSystem::ZipHandle::ZipHandle(const ZipFileSystem& archive) : owner(&archive) {}

bool ZipFileSystem::ZipHandle::open(const std::string& path, unsigned)
{
    position = 0;
    return owner->extract(path, content);
}

void ZipFileSystem::ZipHandle::close()
{
    content.clear();
    content.shrink_to_fit();
    position = 0;
}

bool ZipFileSystem::ZipHandle::seek(std::int32_t offset, int whence)
{
    const auto size = static_cast<std::int64_t>(content.size());
    std::int64_t target = 0;
    switch (whence)
    {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = static_cast<std::int64_t>(position) + offset; break;
    case SEEK_END: target = size - offset; break;
    default: return false;
    }
    if (target < 0)
    {
        position = 0;
        return false;
    }
    position = static_cast<std::uint64_t>(std::min(target, size));
    return target < size;
}

std::size_t ZipFileSystem::ZipHandle::read(void* buffer, std::size_t elementSize, std::size_t count)
{
    if (elementSize == 0)
        return 0;
    const std::size_t available = content.size() - static_cast<std::size_t>(position);
    const std::size_t elements = std::min(count, available / elementSize);
    const std::size_t bytes = elements * elementSize;
    if (bytes > 0)
        std::memcpy(buffer, content.data() + position, bytes);
    position += bytes;
    return elements;
}

std::size_t ZipFileSystem::ZipHandle::write(const void*, std::size_t, std::size_t)
{
    return 0;
}

std::int64_t ZipFileSystem::ZipHandle::tell()
{
    return static_cast<std::int64_t>(position);
}

bool ZipFileSystem::ZipHandle::eof()
{
    return position == content.size();
}

} // namespace Znt
