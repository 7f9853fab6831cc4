#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Znt {

struct ArchiveProblem;

// Every file the engine reads from its data (descriptions, parameter definitions,
// presets, scripts, skins, samples, wavetables) is reached through a FileSystem: a
// set of files addressed by relative, '/'-separated paths inside one root. A folder
// on disk, the own container (data.zntz) and a zip archive stand behind it, and
// FileSystem::open picks the right one for a path, so callers use them alike.
//
// Reading a whole file, the common case:
//
//     auto fs = Znt::FileSystem::open(dataPath);          // null when nothing is there
//     std::string text = fs ? fs->loadFile("pluginDescription.json") : std::string{};
//     if (text.empty()) ...                               // missing, unreadable or empty
//
// loadFile normalises the path and hands back the content inflated when the file is
// a zlib stream; readFile(path) is the same call. Paths are confined to the root:
// an absolute path or a ".." component is refused (empty result, false or null) and
// lastPathRefusal() tells why.
//
// No operation takes a lock: each handle owns its own stream, so handles may be used
// on different threads at once, but changing a file system while another thread
// lists or reads it is not synchronised.
class FileSystem
{
public:
    /** Open-mode bits of Handle::open; combined as stdio would (3 "rb", 9 "wb", 11 "w+b", 5 "r+b"). */
    enum OpenMode : unsigned
    {
        modeBinary = 1,
        modeRead = 2,
        modeWrite = 4,     ///< write without creating
        modeCreate = 8,    ///< the file is created or emptied
        modeWholeFile = 16 ///< set by whole-file reads; no handle acts on it
    };

    /** Mode of whole-file reads. */
    static constexpr unsigned modeReadWhole = modeWholeFile | modeRead | modeBinary;

    /** Flags of addFile understood by the own container: content masked, or permuted. */
    enum AddFlags : std::uint8_t
    {
        flagMasked = 1,
        flagPermuted = 2
    };

    // An open file with stdio-like operations. Created by its file system's
    // createHandle; keeps a plain pointer to it, so the file system must outlive it.
    class Handle
    {
    public:
        virtual ~Handle() = default;

        /** Opens a file of the owning file system; closes what the handle held before. */
        virtual bool open(const std::string& path, unsigned mode) = 0;

        /** Closes the file; the handle can be opened again. */
        virtual void close() = 0;

        /** Moves the position; whence is SEEK_SET, SEEK_CUR or SEEK_END. */
        virtual bool seek(std::int32_t offset, int whence) = 0;

        /** Reads up to count elements; answers the number of whole elements read. */
        virtual std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) = 0;

        /** Writes up to count elements; answers the number written (0 where writing is not possible). */
        virtual std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) = 0;

        /** The position in bytes. */
        virtual std::int64_t tell() = 0;

        /** True at the end of the file or when nothing is open. */
        virtual bool eof() = 0;

        /** Back to the start. */
        void rewind();

        /** Writes a whole byte string; answers the bytes written. */
        std::size_t writeString(std::string_view bytes);
    };

    using EnumerateCallback = std::function<void(const std::string& path)>;
    using PathFilter = std::function<bool(const std::string& path)>;
    /** Decides whether a file is copied and may set the flags it is added with. */
    using CopyFilter = std::function<bool(const std::string& path, std::uint8_t& flags)>;

    virtual ~FileSystem() = default;

    /**
     * The file system for what path names on disk: a folder gives a folder file
     * system, a regular file ending in ".zip" (exactly) a zip reader, any other
     * regular file the own container; null when nothing (or something else) is
     * there, and for an archive that does not read whole (archiveProblem: no
     * archive, damaged or truncated), whose first part must not pass for the data.
     * Nothing is ever created, whatever create says.
     */
    static std::unique_ptr<FileSystem> open(const std::string& path, bool create = true);

    /** As open; what made it refuse an archive goes to problem (empty when it opened or nothing is there). */
    static std::unique_ptr<FileSystem> open(const std::string& path, ArchiveProblem& problem);

    /**
     * As open, with a damaged or truncated archive opened as far as it reads, for the
     * tools that show what can be saved of one; problem tells what is wrong with it.
     */
    static std::unique_ptr<FileSystem> openAsItIs(const std::string& path, ArchiveProblem& problem);

    /** A new handle on this file system, or null when none can be made. */
    virtual std::unique_ptr<Handle> createHandle() const = 0;

    /** Removes a file or an empty folder; true also when nothing was there. */
    virtual bool remove(const std::string& path) = 0;

    /** Renames a file or folder. */
    virtual bool rename(const std::string& from, const std::string& to) = 0;

    /**
     * Adds the content of source under name. flags matter only to the own container;
     * destination, when given, is used (and closed, not deleted) by file systems that
     * write through handles.
     */
    virtual bool addFile(Handle& source, const std::string& name, std::uint8_t flags, Handle* destination) = 0;

    /**
     * Calls callback with every file below folder, named relative to it. maxDepth 0
     * lists the folder's own files, 1 also those one folder down, negative every level.
     */
    virtual void enumerate(const EnumerateCallback& callback, const std::string& folder, int maxDepth) const = 0;

    /** True when a file (not a folder) is at path. */
    virtual bool exists(const std::string& path) const = 0;

    /** True for files that listings should not show. */
    virtual bool isHidden(const std::string& path) const = 0;

    /** Creates a folder with all missing parents. */
    virtual bool createDirectories(const std::string& path) = 0;

    /** The whole content of a file, inflated when it is a zlib stream; empty when missing. */
    std::string readFile(const std::string& path) const;

    /** Creates or empties the file and writes data; a file that cannot be opened is silently not written. */
    void writeFile(const std::string& path, std::string_view data);

    /** The folder or file this file system stands for. */
    virtual std::string getRootPath() const = 0;

    /**
     * The whole content of a file: the path is normalised ('\' becomes '/', runs of
     * '/' collapse), and a content that is a zlib stream (first byte "x") is returned
     * inflated; a content beginning with "x" that does not inflate is returned raw.
     * Empty when the file is missing, refused or empty.
     */
    std::string loadFile(std::string path) const;

    /** loadFile of folder + "/" + name. */
    std::string loadFile(const std::string& folder, const std::string& name) const;

    /** Replaces bytes with the raw content of folder + "/" + name (never inflated); false when it does not open. */
    bool loadBytes(const std::string& folder, const std::string& name, std::vector<std::uint8_t>& bytes) const;

    /**
     * Writes data at the start of a file. With truncate the file is created or
     * emptied; without, it must exist and is overwritten from its start without being
     * shortened. True when every byte was written.
     */
    bool overwriteFile(const std::string& path, std::string_view data, bool truncate);

    /** A handle opened on path, or null. */
    std::unique_ptr<Handle> openFile(const std::string& path, unsigned mode) const;

    /**
     * Copies every file of source that filter accepts, with the flags the filter
     * chooses (0 unless it sets them). Files that cannot be opened or are refused
     * are skipped.
     */
    void copyAllFilesFrom(const FileSystem& source, const CopyFilter& filter);

    /** Number of files listed by enumerate(folder, maxDepth) that filter accepts. */
    std::size_t countFiles(const PathFilter& filter, const std::string& folder, int maxDepth) const;

    /** Files listed by enumerate(folder, maxDepth) whose extension is exactly "." + extension, sorted bytewise. */
    std::vector<std::string> collectFilesOfType(const std::string& extension, const std::string& folder,
                                                int maxDepth) const;

    /** Every file ("*") or the files with extension "." + pattern, '/'-separated, in listing order (script
     * "enumerate"). */
    std::vector<std::string> scriptEnumerate(const std::string& pattern) const;

    /** Copies one file of source into this file system with the low 8 bits of flags (script "copyFrom"). */
    bool scriptCopyFrom(const FileSystem& source, const std::string& sourcePath, const std::string& destinationPath,
                        std::int32_t flags);

    /** Turns '\' into '/' and collapses each run of '/' into one. */
    static void normalizePath(std::string& path);

    /** The part of the last component from its last '.', the dot included; empty when there is none. */
    static std::string_view pathExtension(std::string_view path);

    /**
     * The content of an open handle from its start; with inflate, a zlib stream (first
     * byte "x") is inflated, and returned raw when it does not inflate.
     */
    static std::string readWhole(Handle& handle, bool inflate);

protected:
    /** The shared body of addFile for file systems that write through handles. */
    bool copyThroughHandle(Handle& source, const std::string& name, Handle* destination);
};

} // namespace Znt
