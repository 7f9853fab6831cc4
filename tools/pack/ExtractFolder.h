#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Znt {

// The folder vantor-pack extracts into, reached only through what is really inside it:
// each folder on the way to a file is opened below the one before without following a
// link (a link already there may point anywhere, "/etc" as well) and made where it is
// missing; a file is written into a temporary of its own folder, created exclusively,
// and renamed into place once whole. A link where the file goes is replaced, never
// written through.
class ExtractFolder
{
public:
    /** Opens the folder at path, which must exist (a link there is followed: the user named it). */
    explicit ExtractFolder(const std::string& path);
    ~ExtractFolder();

    ExtractFolder(const ExtractFolder&) = delete;
    ExtractFolder& operator=(const ExtractFolder&) = delete;

    /** False when the folder could not be opened; errno says why. */
    bool isOpen() const noexcept { return root_ >= 0; }

    // A file on its way into the folder: its temporary is removed unless it is committed.
    class PendingFile
    {
    public:
        ~PendingFile();

        PendingFile(const PendingFile&) = delete;
        PendingFile& operator=(const PendingFile&) = delete;

        /** Writes the bytes; false, with why, when not all could be written. */
        bool write(const char* bytes, std::size_t size, std::string& why);

        /** Closes the temporary and renames it over the file's place; false, with why, when it could not. */
        bool commit(std::string& why);

    private:
        friend class ExtractFolder;
        PendingFile(int folder, std::string name, std::string temporary, int file);

        int folder_;
        std::string name_;
        std::string temporary_;
        int file_;
        bool committed_ = false;
    };

    /**
     * Starts the file at components below the folder, each a plain name (no "", ".",
     * ".." or "/"): its folders are opened and made on the way. Null, with why, when a
     * component is a link or no folder, or a folder or the temporary cannot be made.
     */
    std::unique_ptr<PendingFile> create(const std::vector<std::string>& components, std::string& why) const;

private:
    int root_;
};

} // namespace Znt
