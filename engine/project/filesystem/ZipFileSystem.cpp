#include "engine/project/filesystem/ZipFileSystem.h"

#include "engine/project/filesystem/ConfinedPath.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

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
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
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

ZipFileSystem::ZipFileSystem(std::string path, bool writing) : path_(std::move(path)), writing_(writing)
{
    if (writing_)
    {
        archive_ = zipOpen64(path_.c_str(), APPEND_STATUS_CREATE);
        return;
    }

    std::error_code error;
    archiveSize_ = std::filesystem::file_size(path_, error);
    if (error)
        return;
    archive_ = unzOpen64(path_.c_str());
    if (archive_ == nullptr)
        return;

    // The directory is read once into our own list, so that names of any length
    // can be found and listed without asking the archive again.
    const unzFile reader = asReader(archive_);
    for (int status = unzGoToFirstFile(reader); status == UNZ_OK; status = unzGoToNextFile(reader))
    {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        Entry entry;
        entry.name.assign(info.size_filename, '\0');
        unz64_file_pos position{};
        if (unzGetCurrentFileInfo64(reader, &info, entry.name.data(), info.size_filename, nullptr, 0, nullptr, 0)
                != UNZ_OK
            || unzGetFilePos64(reader, &position) != UNZ_OK)
            continue;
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
        entries_.push_back(std::move(entry));
    }
}

ZipFileSystem::~ZipFileSystem()
{
    if (archive_ == nullptr)
        return;
    if (writing_)
        zipClose(asWriter(archive_), nullptr);
    else
        unzClose(asReader(archive_));
}

const ZipFileSystem::Entry* ZipFileSystem::find(const std::string& name) const
{
    for (const Entry& entry : entries_)
        if (equalIgnoringAsciiCase(entry.name, name))
            return &entry;
    return nullptr;
}

bool ZipFileSystem::extract(const std::string& name, std::vector<char>& content) const
{
    content.clear();
    const Entry* entry = find(name);
    if (entry == nullptr || archive_ == nullptr || writing_)
        return false;

    // Sizes come from the archive itself: checked against the archive's size before
    // they are used, and the buffer only grows with what really inflates.
    if (entry->compressedSize > archiveSize_)
        return false;
    if (entry->method == 0 && entry->size != entry->compressedSize)
        return false;
    if (entry->size > entry->compressedSize * maxDeflateRatio + deflateSlack)
        return false;

    const unzFile reader = asReader(archive_);
    const unz64_file_pos position{entry->positionInDirectory, entry->number};
    if (unzGoToFilePos64(reader, &position) != UNZ_OK || unzOpenCurrentFile(reader) != UNZ_OK)
        return false;

    bool ok = true;
    constexpr std::uint64_t chunk = 1u << 16;
    while (ok && content.size() < entry->size)
    {
        const std::size_t used = content.size();
        const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>(chunk, entry->size - used));
        content.resize(used + wanted);
        const int got = unzReadCurrentFile(reader, content.data() + used, wanted);
        ok = got == static_cast<int>(wanted);
    }
    char extra = 0;
    ok = ok && unzReadCurrentFile(reader, &extra, 1) == 0; // nothing beyond the declared size
    // Closing checks the CRC once the whole content has been read.
    ok = (unzCloseCurrentFile(reader) == UNZ_OK) && ok;
    if (!ok)
        content.clear();
    return ok;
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
    if (writing_)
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
    const zipFile writer = asWriter(archive_);
    if (zipOpenNewFileInZip64(writer, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, content.size() >= 0xffffffffu ? 1 : 0)
        != ZIP_OK)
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
    if (!writing_ || archive_ == nullptr || !acceptConfinedPath(name))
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
    if (writing_)
        return;
    std::string_view base = folder;
    if (!base.empty() && base.back() == '/')
        base.remove_suffix(1);

    for (const Entry& entry : entries_)
    {
        if (entry.isFolder)
            continue;
        std::string_view relative = entry.name;
        if (!base.empty())
        {
            if (relative.size() <= base.size() + 1 || relative.substr(0, base.size()) != base
                || relative[base.size()] != '/')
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
    return !writing_ && find(path) != nullptr;
}

bool ZipFileSystem::isHidden(const std::string&) const
{
    return false;
}

bool ZipFileSystem::createDirectories(const std::string& path)
{
    if (!acceptConfinedPath(path))
        return false;
    if (!writing_ || archive_ == nullptr)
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
    return path_;
}

ZipFileSystem::ZipHandle::ZipHandle(const ZipFileSystem& owner) : owner_(&owner)
{
}

bool ZipFileSystem::ZipHandle::open(const std::string& path, unsigned)
{
    position_ = 0;
    return owner_->extract(path, content_);
}

void ZipFileSystem::ZipHandle::close()
{
    content_.clear();
    content_.shrink_to_fit();
    position_ = 0;
}

bool ZipFileSystem::ZipHandle::seek(std::int32_t offset, int whence)
{
    const auto size = static_cast<std::int64_t>(content_.size());
    std::int64_t target = 0;
    switch (whence)
    {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = static_cast<std::int64_t>(position_) + offset; break;
        case SEEK_END: target = size - offset; break;
        default: return false;
    }
    if (target < 0)
    {
        position_ = 0;
        return false;
    }
    position_ = static_cast<std::uint64_t>(std::min(target, size));
    return target < size;
}

std::size_t ZipFileSystem::ZipHandle::read(void* buffer, std::size_t elementSize, std::size_t count)
{
    if (elementSize == 0)
        return 0;
    const std::size_t available = content_.size() - static_cast<std::size_t>(position_);
    const std::size_t elements = std::min(count, available / elementSize);
    const std::size_t bytes = elements * elementSize;
    if (bytes > 0)
        std::memcpy(buffer, content_.data() + position_, bytes);
    position_ += bytes;
    return elements;
}

std::size_t ZipFileSystem::ZipHandle::write(const void*, std::size_t, std::size_t)
{
    return 0;
}

std::int64_t ZipFileSystem::ZipHandle::tell()
{
    return static_cast<std::int64_t>(position_);
}

bool ZipFileSystem::ZipHandle::eof()
{
    return position_ == content_.size();
}

} // namespace Znt
