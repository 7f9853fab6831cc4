/*
 * Reaches one file's place by descriptors, never by a whole path, and fills it in two stages.
 * create walks down from the root one component at a time, then hands the last folder's descriptor
 * and a fresh temporary to a PendingFile, which owns both from then on. The caller writes as often
 * as needed and commits once; destruction without a successful commit unlinks the temporary.
 * Failures return as text made from errno, so that text is built before any close that could
 * change errno.
 */
#include "tools/pack/ExtractFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Znt {

namespace {

// O_NOFOLLOW only guards the last component of a path, which is enough because each openat here is
// given a single name.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string systemError()
{
    return std::strerror(errno);
}

// Why name, in the folder open at folder, cannot be opened as a folder; shown is its
// path for the message.
std::string notAFolder(int folder, const std::string& name, const std::string& shown)
{
    // Saved first: the fstatat below may overwrite the errno that the failed open left.
    const int error = errno;
    struct stat found = {};
    // Looks at the entry itself, so a link is reported as a link and not as what it points to.
    // When neither case fits, the saved error is the message.
    if (::fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (S_ISLNK(found.st_mode))
            return shown + " is a link, and extraction follows no link";
        if (!S_ISDIR(found.st_mode))
            return shown + " is no folder";
    }
    return shown + ": " + std::strerror(error);
}

// A name no other program can foresee, made fresh for each try.
std::string temporaryName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device device;
    // Both bounds are inclusive and sizeof counts the closing NUL: 63 - 2 = 61, the index of the
    // last of 62 letters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".vantor-pack-";
    for (int i = 0; i < 6; ++i)
        name += letters[pick(device)];
    return name;
}

} // namespace

ExtractFolder::ExtractFolder(const std::string& path) : root_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

ExtractFolder::~ExtractFolder()
{
    if (root_ >= 0)
        ::close(root_);
}

std::unique_ptr<ExtractFolder::PendingFile> ExtractFolder::create(const std::vector<std::string>& components,
                                                                  std::string& why) const
{
    if (root_ < 0 || components.empty())
    {
        why = "no folder to write into";
        return nullptr;
    }
    // A duplicate, because the walk closes each folder it leaves; root_ must stay open for the
    // next file.
    int folder = ::dup(root_);
    if (folder < 0)
    {
        why = systemError();
        return nullptr;
    }
    std::string shown;
    // Stops before the last component, the file's own name: for {"a", "b", "c.wav"} it opens a,
    // then b, and shown ends as "a/b". A single component skips the loop and lands in the root.
    for (std::size_t i = 0; i + 1 < components.size(); ++i)
    {
        const std::string& name = components[i];
        shown += (i == 0 ? "" : "/") + name;
        int next = ::openat(folder, name.c_str(), folderFlags);
        if (next < 0 && errno == ENOENT)
        {
            // Made by this run or by another at the same moment: opened the same way.
            if (::mkdirat(folder, name.c_str(), 0777) == 0 || errno == EEXIST)
                next = ::openat(folder, name.c_str(), folderFlags);
        }
        if (next < 0)
        {
            why = notAFolder(folder, name, shown);
            ::close(folder);
            return nullptr;
        }
        ::close(folder);
        folder = next;
    }

    // Mode 0666 less the umask, as any new file gets.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string temporary = temporaryName();
        const int file =
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Both descriptors now belong to the PendingFile, so folder is not closed on this path.
        // Only a name already taken is worth another try; other errors end the loop.
        if (file >= 0)
            return std::unique_ptr<PendingFile>(new PendingFile(folder, components.back(), std::move(temporary), file));
        if (errno != EEXIST)
            break;
    }
    why = systemError();
    ::close(folder);
    return nullptr;
}

ExtractFolder::PendingFile::PendingFile(int folder, std::string name, std::string temporary, int file)
    : folder_(folder), name_(std::move(name)), temporary_(std::move(temporary)), file_(file)
{
}

ExtractFolder::PendingFile::~PendingFile()
{
    if (file_ >= 0)
        ::close(file_);
    // folder_ is closed last because unlinkat still needs it.
    if (!committed_)
        ::unlinkat(folder_, temporary_.c_str(), 0);
    ::close(folder_);
}

bool ExtractFolder::PendingFile::write(const char* bytes, std::size_t size, std::string& why)
{
    while (size > 0)
    {
        const ssize_t written = ::write(file_, bytes, size);
        // Interrupted before a byte was taken: the same range is tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            why = written < 0 ? systemError() : "nothing could be written";
            return false;
        }
        // A write may take only part: 40000 of 65536 bytes leaves 25536 for the next round.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ExtractFolder::PendingFile::commit(std::string& why)
{
    // Closed before the rename because close can still report a failed write. file_ becomes -1
    // even then, so the destructor does not close a number that may since belong to another file.
    const int closed = ::close(file_);
    file_ = -1;
    // Within one folder held open: the rename replaces what is there (a link too), and
    // reaches nothing through it.
    if (closed != 0 || ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
    {
        why = systemError();
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace Znt
