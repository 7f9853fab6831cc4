/*
 * Serves a folder on disk as a file system through std::filesystem and stdio. Paths from callers
 * are put to acceptConfinedPath before fullPath joins them to the root, because fullPath itself
 * checks nothing. A handle asks its owner for the full path when it opens and translates the mode
 * bits for fopen. Listing is a recursive walk that carries the identities of the folders it is
 * inside. Operating-system errors make remove and rename answer false, but are thrown where
 * folders are created for addFile and createDirectories.
 */
#include "engine/project/filesystem/FolderFileSystem.h"

#include "engine/project/filesystem/ConfinedPath.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace Znt {

namespace {

// Looks at the permission bits, not at whether this process could open the file: mode 0200 gives
// true, 0004 gives false. A link is judged by its own bits and not its target's, and an entry that
// cannot be examined counts as readable.
bool nobodyMayRead(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error)
        return false;
    constexpr fs::perms readBits = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    return (status.permissions() & readBits) == fs::perms::none;
}

// Follows links, so a link to a file counts as a file; a dangling link or a failed query gives
// false.
bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

} // namespace

PhysicalFileSystem::PhysicalFileSystem(std::string root) : root_(std::move(root))
{
    // Resolved once at construction, so a later change of the current folder does not move the
    // root.
    if (root_.empty() || root_.front() != '/')
        root_ = fs::absolute(root_).string();
}

fs::path PhysicalFileSystem::fullPath(const std::string& path) const
{
    // Avoids a doubled separator: "/data/" and "/data" both turn "a" into "/data/a".
    if (!root_.empty() && root_.back() == '/')
        return fs::path(root_ + path);
    return fs::path(root_ + "/" + path);
}

bool PhysicalFileSystem::isValid() const
{
    std::error_code error;
    return fs::exists(root_, error);
}

std::unique_ptr<FileSystem::Handle> PhysicalFileSystem::createHandle() const
{
    if (!isValid())
        return nullptr;
    return std::make_unique<PhysicalFileHandle>(*this);
}

bool PhysicalFileSystem::remove(const std::string& path)
{
    if (!acceptConfinedPath(path))
        return false;
    std::error_code error;
    // Removing something that is not there sets no error, so it counts as success; a folder that
    // still has entries sets one.
    fs::remove(fullPath(path), error);
    return !error;
}

bool PhysicalFileSystem::rename(const std::string& from, const std::string& to)
{
    if (!acceptConfinedPath(from) || !acceptConfinedPath(to))
        return false;
    std::error_code error;
    fs::rename(fullPath(from), fullPath(to), error);
    return !error;
}

bool PhysicalFileSystem::addFile(Handle& source, const std::string& name, std::uint8_t, Handle* destination)
{
    if (!acceptConfinedPath(name))
        return false;
    const std::size_t slash = name.rfind('/');
    // "a/b/c.wav" needs "a/b" before fopen can create the file; a name without a folder part needs
    // nothing.
    if (slash != std::string::npos && slash > 0)
        fs::create_directories(fullPath(name.substr(0, slash)));
    return copyThroughHandle(source, name, destination);
}

void PhysicalFileSystem::enumerate(const EnumerateCallback& callback, const std::string& folder, int maxDepth) const
{
    if (!acceptConfinedPath(folder))
        return;
    try
    {
        std::vector<FolderIdentity> ancestors;
        // The prefix starts empty whatever folder is listed, which makes the reported names
        // relative to that folder and not to the root.
        walk(callback, fullPath(folder.empty() ? std::string(".") : folder), std::string{}, 0, maxDepth, ancestors);
    }
    catch (const fs::filesystem_error&)
    {
        // An error of the operating system ends the listing; what was reported stays reported.
    }
}

void PhysicalFileSystem::walk(const EnumerateCallback& callback, const fs::path& folder, const std::string& prefix,
                              int depth, int maxDepth, std::vector<FolderIdentity>& ancestors) const
{
    std::error_code error;
    if (!fs::exists(folder, error))
    {
        // Creates one level only: when the parent is missing too, this fails and the walk reports
        // nothing.
        fs::create_directory(folder, error);
        if (error || !fs::exists(folder, error))
            return;
    }

    // Links to folders are followed (a user may link a folder of presets in), but never
    // back into a folder the walk is inside: "a -> ." would list it for ever.
    struct stat info
    {
    };
    // stat follows links, so a linked folder gets the identity of its target; that is what lets a
    // link back to an ancestor be recognised.
    if (::stat(folder.c_str(), &info) != 0)
        return;
    const FolderIdentity self{static_cast<unsigned long long>(info.st_dev),
                              static_cast<unsigned long long>(info.st_ino)};
    const auto same = [&self](const FolderIdentity& other) {
        return other.device == self.device && other.inode == self.inode;
    };
    // Only the folders above this one are compared. A folder reached by two links side by side is
    // therefore listed under both names.
    if (std::any_of(ancestors.begin(), ancestors.end(), same))
        return;
    // Between this push and the pop at the end, ancestors holds exactly the chain from the start
    // folder to this one. An exception skips the pop, but it also ends the listing that owns the
    // vector.
    ancestors.push_back(self);

    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        const fs::path& full = entry.path();
        const std::string name = full.filename().string();
        const std::string relative = prefix.empty() ? name : prefix + "/" + name;
        if (isRegularFile(full))
        {
            if (!nobodyMayRead(full))
                callback(relative);
        }
        // Only real folders are walked: a socket, a pipe or a dangling link would
        // make the walk fail and hide every file listed after it.
        else if ((maxDepth < 0 || depth < maxDepth) && fs::is_directory(full, error))
        {
            // With maxDepth 1 the start folder (depth 0) descends and its subfolders (depth 1) do
            // not; with 0 nothing is descended into.
            walk(callback, full, relative, depth + 1, maxDepth, ancestors);
        }
    }
    ancestors.pop_back();
}

bool PhysicalFileSystem::exists(const std::string& path) const
{
    return acceptConfinedPath(path) && isRegularFile(fullPath(path));
}

bool PhysicalFileSystem::isHidden(const std::string& path) const
{
    // Only the start of the whole path is tested: ".cache/a" is hidden by this line, while
    // "a/.cache" is left to the permission test.
    if (path.empty() || path.front() == '.')
        return true;
    return acceptConfinedPath(path) && nobodyMayRead(fullPath(path));
}

bool PhysicalFileSystem::createDirectories(const std::string& path)
{
    if (!acceptConfinedPath(path))
        return false;
    fs::create_directories(fullPath(path));
    return true;
}

std::string PhysicalFileSystem::getRootPath() const
{
    return root_;
}

PhysicalFileHandle::PhysicalFileHandle(const PhysicalFileSystem& owner) : owner_(&owner) {}

PhysicalFileHandle::~PhysicalFileHandle()
{
    close();
}

std::string PhysicalFileHandle::stdioMode(unsigned mode)
{
    // modeCreate is decided first, so modeWrite changes nothing beside it; without either, the
    // stream is read-only.
    std::string text;
    if (mode & FileSystem::modeCreate)
        text = (mode & FileSystem::modeRead) ? "w+" : "w";
    else
        text = (mode & FileSystem::modeWrite) ? "r+" : "r";
    if (mode & FileSystem::modeBinary)
        text += 'b';
    return text;
}

bool PhysicalFileHandle::open(const std::string& path, unsigned mode)
{
    // Closing comes before the path check, so a refused path also leaves the handle closed and not
    // on its former file.
    close();
    if (!acceptConfinedPath(path))
        return false;
    stream_ = std::fopen(owner_->fullPath(path).c_str(), stdioMode(mode).c_str());
    return stream_ != nullptr;
}

void PhysicalFileHandle::close()
{
    if (stream_ != nullptr)
    {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

bool PhysicalFileHandle::seek(std::int32_t offset, int whence)
{
    return stream_ != nullptr && ::fseeko(stream_, offset, whence) == 0;
}

std::size_t PhysicalFileHandle::read(void* buffer, std::size_t elementSize, std::size_t count)
{
    // A closed handle answers 0 elements, which callers see as the end of the content.
    if (stream_ == nullptr || elementSize == 0)
        return 0;
    return std::fread(buffer, elementSize, count, stream_);
}

std::size_t PhysicalFileHandle::write(const void* buffer, std::size_t elementSize, std::size_t count)
{
    if (stream_ == nullptr || elementSize == 0)
        return 0;
    return std::fwrite(buffer, elementSize, count, stream_);
}

std::int64_t PhysicalFileHandle::tell()
{
    if (stream_ == nullptr)
        return 0;
    const off_t position = ::ftello(stream_);
    // A failed ftello answers -1; turned into 0, it makes readWhole treat the content as empty.
    return position < 0 ? 0 : static_cast<std::int64_t>(position);
}

bool PhysicalFileHandle::eof()
{
    // stdio sets this flag only once a read has tried to pass the end: after reading exactly the
    // last byte it is still false, and a successful seek clears it.
    return stream_ == nullptr || std::feof(stream_) != 0;
}

} // namespace Znt
