#pragma once

#include "engine/project/filesystem/FileSystem.h"

#include <array>
#include <cstdio>
#include <map>

namespace Znt {

// The system's own single-file container, the format of the data archive data.zntz:
// a 48-byte header ("!ZNT") followed by entries, each with a key, a check word, the
// name XORed with the key, a flags byte, the content size and the content, stored
// plain (flags 0), masked (flag value 1) or through a per-entry byte permutation
// (flag value 2). The scrambling only hides content from a casual look.
//
// The index is read once, on construction; handles then read content straight from
// the container file and undo the scrambling on the fly. Files are only ever
// appended: an updated file is a new entry of the same name, which wins. A file that
// is not a container simply gives an empty file system.
class VirtualFileSystem : public FileSystem
{
public:
    /** Where one stored file lies in the container. */
    struct Entry
    {
        std::uint8_t flags = 0;
        std::int64_t offset = 0; ///< position of the content's first byte in the container file
        std::uint32_t size = 0;
    };

    /** What reading the index found; a tool that lists or extracts reports all but intact. */
    enum class IndexState
    {
        unreadable,   ///< the file could not be opened
        notContainer, ///< no container header: some other file, or too short
        intact,       ///< entries follow each other up to the file's end
        damaged       ///< bytes that are no entry, or an entry cut off by the file's end
    };

    /** Reads the index of the container at path; damaged entries are passed over. */
    explicit VirtualFileSystem(std::string path);

    /**
     * A new container at path written only through descriptor (open for reading and
     * writing, not owned), never by opening path again: whatever another process puts in
     * path's place meanwhile is not written. Its index starts empty.
     */
    VirtualFileSystem(std::string path, int descriptor);

    /** What the index read on construction found. */
    IndexState indexState() const noexcept { return indexState_; }

    /** Creates or empties the container file and writes its header; the index is unchanged. */
    bool createContainer();

    /** Copies the index record of name; false when the container holds no such file. */
    bool findEntry(const std::string& name, Entry& entry) const;

    std::unique_ptr<Handle> createHandle() const override;
    bool remove(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    /**
     * Appends source as a new entry under name, encoded as flags say; destination is
     * ignored. The entry records the bytes actually stored. Refuses names that are
     * empty with flag value 2, longer than 65535 bytes, absolute or with "..".
     */
    bool addFile(Handle& source, const std::string& name, std::uint8_t flags, Handle* destination) override;
    /** Lists in ascending bytewise order of names. */
    void enumerate(const EnumerateCallback& callback, const std::string& folder, int maxDepth) const override;
    /** True when an entry has exactly that name. */
    bool exists(const std::string& path) const override;
    bool isHidden(const std::string& path) const override;
    /** True: folders exist only as name prefixes. */
    bool createDirectories(const std::string& path) override;
    std::string getRootPath() const override;

    /** The byte permutation of an entry stored with flag value 2; name must not be empty. */
    static std::array<std::uint8_t, 256> entryPermutation(std::string_view name, std::uint32_t size);

    /** Fixed size of the container header. */
    static constexpr std::int64_t headerSize = 48;

private:
    void readIndex();
    /** The container file for writing from its start (emptied when emptied is set); null when it cannot be opened. */
    std::FILE* openForWriting(bool emptied) const;

    std::string path_;
    int descriptor_ = -1; ///< the one way a container made through a descriptor is written
    std::map<std::string, Entry> index_;
    IndexState indexState_ = IndexState::unreadable;
};

// An open file of a container: its own stdio stream on the container file, placed at
// the entry's content, decoding bytes as they are read. Read only.
class VirtualHandle : public FileSystem::Handle
{
public:
    explicit VirtualHandle(const VirtualFileSystem& owner);
    ~VirtualHandle() override;

    VirtualHandle(const VirtualHandle&) = delete;
    VirtualHandle& operator=(const VirtualHandle&) = delete;

    /** Opens the entry of exactly that name for reading, whatever the mode. */
    bool open(const std::string& path, unsigned mode) override;
    void close() override;
    /**
     * From the start: at most the size; from the end: size minus offset, at least 0;
     * from the current position: moved by offset, kept between 0 and the size.
     */
    bool seek(std::int32_t offset, int whence) override;
    std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override;
    /** Writes nothing: containers change only through addFile. */
    std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) override;
    std::int64_t tell() override;
    bool eof() override;

private:
    const VirtualFileSystem* owner_;
    std::FILE* stream_ = nullptr;
    VirtualFileSystem::Entry entry_;
    std::int64_t position_ = 0;
    std::array<std::uint8_t, 256> inverse_{};
};

} // namespace Znt
