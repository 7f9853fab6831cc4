#pragma once

#include "engine/project/filesystem/FileSystem.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace Znt {

// A folder on disk as a file system: expansion folders, the user-content folder and
// an unpacked data folder. Every path is taken relative to the root and refused when
// it is absolute or climbs out with "..".
class PhysicalFileSystem : public FileSystem
{
public:
    /** A file system on root; a relative root is made absolute against the current folder. */
    explicit PhysicalFileSystem(std::string root);

    std::unique_ptr<Handle> createHandle() const override;
    bool remove(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    /** Creates the name's parent folders (an operating-system error is thrown), then copies source. */
    bool addFile(Handle& source, const std::string& name, std::uint8_t flags, Handle* destination) override;
    /** Creates a missing listed folder (one level) and lists in the operating system's order. */
    void enumerate(const EnumerateCallback& callback, const std::string& folder, int maxDepth) const override;
    bool exists(const std::string& path) const override;
    /** True for an empty path, a path beginning with '.', or an entry nobody may read. */
    bool isHidden(const std::string& path) const override;
    /** Creates the folder with its parents; an operating-system error is thrown. */
    bool createDirectories(const std::string& path) override;
    std::string getRootPath() const override;

    /** True when the root exists on disk. */
    bool isValid() const;

    /** root/path for a path already accepted as confined. */
    std::filesystem::path fullPath(const std::string& path) const;

private:
    // A folder's identity on disk: a link back to a folder being walked is passed over.
    struct FolderIdentity
    {
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };

    void walk(const EnumerateCallback& callback, const std::filesystem::path& folder, const std::string& prefix,
              int depth, int maxDepth, std::vector<FolderIdentity>& ancestors) const;

    std::string root_;
};

// A stdio stream on one file of a folder file system.
class PhysicalFileHandle : public FileSystem::Handle
{
public:
    explicit PhysicalFileHandle(const PhysicalFileSystem& owner);
    ~PhysicalFileHandle() override;

    PhysicalFileHandle(const PhysicalFileHandle&) = delete;
    PhysicalFileHandle& operator=(const PhysicalFileHandle&) = delete;

    bool open(const std::string& path, unsigned mode) override;
    void close() override;
    bool seek(std::int32_t offset, int whence) override;
    std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) override;
    std::int64_t tell() override;
    bool eof() override;

    /** The stdio mode text of an open mode: 3 "rb", 9 "wb", 11 "w+b", 5 "r+b". */
    static std::string stdioMode(unsigned mode);

private:
    const PhysicalFileSystem* owner_;
    std::FILE* stream_ = nullptr;
};

} // namespace Znt
