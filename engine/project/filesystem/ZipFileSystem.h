#pragma once

#include "engine/project/filesystem/FileSystem.h"

#include <cstdio>
#include <vector>

namespace Znt {

// A zip archive as a file system, so that an expansion or other data can come as a
// ".zip": a reader looks names up without regard to ASCII case; a writer (made
// with writing set) builds a new archive, finished when it is destroyed. A file
// system is one or the other, never both. Handles hold the whole uncompressed file
// from open to close: archives carry data that is read whole. A reader reads the
// directory once; records it cannot read, and those whose local header names their file
// otherwise than the directory, are left out and named by damage().
class ZipFileSystem : public FileSystem
{
public:
    // An open file of a zip reader: its whole content in memory. Read only.
    class ZipHandle : public FileSystem::Handle
    {
    public:
        explicit ZipHandle(const ZipFileSystem& owner);

        /** Extracts the entry (ASCII case ignored) whole; the mode is ignored. */
        bool open(const std::string& path, unsigned mode) override;
        void close() override;
        /** From the end means size minus offset; a target before 0 sets 0 and answers false. */
        bool seek(std::int32_t offset, int whence) override;
        std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override;
        std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) override;
        std::int64_t tell() override;
        bool eof() override;

    private:
        const ZipFileSystem* owner;
        std::vector<char> content;
        std::uint64_t position = 0;
    };

    /** Opens the archive at path for reading, or creates a new one there for writing. */
    ZipFileSystem(std::string path, bool writing);
    /** A writer's archive gets its central directory here. */
    ~ZipFileSystem() override;

    ZipFileSystem(const ZipFileSystem&) = delete;
    ZipFileSystem& operator=(const ZipFileSystem&) = delete;

    /** False when the file could not be opened as a zip archive (not one, or cut short). */
    bool isOpen() const noexcept { return archive != nullptr; }

    /** Null for a writer. */
    std::unique_ptr<Handle> createHandle() const override;
    bool remove(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    /**
     * On a writer: adds the whole source (a zlib stream inflated) under name, with
     * its parent folders' entries; false for an empty source, a refused name or a
     * reader.
     */
    bool addFile(Handle& source, const std::string& name, std::uint8_t flags, Handle* destination) override;
    /** On a reader: files in archive order; folder entries are never listed. */
    void enumerate(const EnumerateCallback& callback, const std::string& folder, int maxDepth) const override;
    /** On a reader: an entry of that whole name, ASCII case ignored. */
    bool exists(const std::string& path) const override;
    bool isHidden(const std::string& path) const override;
    /** On a writer: adds the entries "a/", "a/b/" ... for each folder of path. */
    bool createDirectories(const std::string& path) override;
    std::string getRootPath() const override;

    /** The whole uncompressed content of an entry; false when missing or damaged. */
    bool extract(const std::string& name, std::vector<char>& content) const;

    /** On a reader: true when the entry was stored as a symbolic link (by a Unix archiver). */
    bool isLink(const std::string& name) const;

    /** On a reader: the uncompressed size the archive declares for the entry; 0 when there is none. */
    std::uint64_t declaredSize(const std::string& name) const;

    /** One record of a reader's directory, as the archive declares it. */
    struct Entry
    {
        std::string name;
        std::uint64_t positionInDirectory = 0;
        std::uint64_t number = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        unsigned long method = 0;
        bool isFolder = false;
        bool isLink = false;
    };

    /**
     * On a reader: every record its directory gave, in archive order, folders and names
     * that occur twice included (a lookup by name finds the first).
     */
    const std::vector<Entry>& directory() const noexcept { return entries; }

    /** On a reader: which records of the directory could not be read; empty when all could. */
    const std::string& damage() const noexcept { return damageReport; }

    // One entry of a reader read chunk by chunk straight from the archive, for files
    // too large to hold whole. The archive has one current entry: one stream at a time
    // per file system, and no handle opened while it reads.
    class EntryStream
    {
    public:
        /** Opens the entry, one of owner's directory; not open when its sizes cannot be true or its header is damaged.
         */
        EntryStream(const ZipFileSystem& owner, const Entry& entry);
        ~EntryStream();

        EntryStream(const EntryStream&) = delete;
        EntryStream& operator=(const EntryStream&) = delete;

        bool isOpen() const noexcept { return open; }

        /** Bytes read into buffer, 0 at the end of the entry, -1 when its data is damaged. */
        long read(void* buffer, std::size_t size);

        /** Closes the entry: true when it gave exactly its declared size and its CRC matched. */
        bool finish();

    private:
        void* archive; // the owner's unzFile
        std::uint64_t size;
        std::uint64_t done = 0;
        bool open = false;
    };

private:
    const Entry* find(const std::string& name) const;
    bool addEntry(const std::string& name, const std::string& content);
    void readDirectory();
    /** The name of length bytes in the current record's local header, read from raw; empty when it cannot be read. */
    std::string localName(std::FILE* raw, std::size_t length) const;

    std::string archivePath;
    bool writing;
    void* archive = nullptr; // unzFile of a reader, zipFile of a writer
    std::uint64_t archiveSize = 0;
    std::vector<Entry> entries;
    std::string damageReport;
};

} // namespace Znt
