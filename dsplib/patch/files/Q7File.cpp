/*
 * Opens files through one replaceable process-wide opener and builds two helpers on it. openFile
 * loads the opener atomically and calls it, and setFileOpener swaps it, so the pointer is the only
 * shared state here. readFileBlock works on a file that is already open, while makeUniqueFileName
 * calls openFile to find out whether a name is taken. A replaced opener therefore decides which
 * names count as free, too.
 */
#include "dsplib/patch/files/Q7File.h"

#include <atomic>
#include <cstring>

#include "dsplib/core/kxText.h"
#include "dsplib/patch/files/Q7File_stdio.h"

namespace Fenn::Q7M {

namespace {

std::atomic<Q7FileOpener> fileOpener{&Q7File_stdio::open};

} // namespace

std::unique_ptr<Q7File> openFile(const char* path, bool forWriting)
{
    if (path == nullptr)
        return nullptr;
    return fileOpener.load(std::memory_order_acquire)(path, forWriting);
}

void setFileOpener(Q7FileOpener opener) noexcept
{
    fileOpener.store(opener ? opener : &Q7File_stdio::open, std::memory_order_release);
}

std::unique_ptr<std::uint8_t[]> readFileBlock(Q7File& file, std::int64_t& size, std::int64_t offset)
{
    // size carries the request in and the result out. Clearing it first means that every early
    // return reports 0 bytes.
    const std::int64_t requested = size;
    size = 0;
    if (offset >= 0 && offset != file.getPosition() && !file.seek(offset))
        return nullptr;
    const std::int64_t from = offset >= 0 ? offset : file.getPosition();
    const std::int64_t fileSize = file.getSize();
    if (from >= fileSize)
        return nullptr;
    // With a file of 100 bytes and offset 40, a size of 0 asks for the remaining 60, and a size of
    // 70 is refused below.
    const std::int64_t wanted = requested < 1 ? fileSize - from : requested;
    // More than the file holds cannot arrive: refuse before allocating it.
    if (wanted > fileSize - from)
        return nullptr;
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(wanted));
    // A short read drops the whole block, so a caller never gets partly filled memory.
    if (file.read(block.get(), wanted) != wanted)
        return nullptr;
    size = wanted;
    return block;
}

bool makeUniqueFileName(char* path, std::int32_t capacity)
{
    if (path == nullptr || capacity <= 0)
        return false;
    // A name counts as free when it cannot be opened for reading. The file opened by the test is
    // closed at once, as the temporary is destroyed.
    if (!openFile(path, false))
        return true;

    const std::size_t length = strnlen(path, static_cast<std::size_t>(capacity));
    // The extension is looked for in the file name only: a dot in a folder name, or one
    // that starts a hidden file's name, is no extension.
    std::size_t nameStart = length;
    while (nameStart > 0 && path[nameStart - 1] != '/' && path[nameStart - 1] != '\\')
        --nameStart;
    std::size_t dot = length;
    // Stopping above nameStart + 1 keeps the name's first character out of the search: ".cfg" has
    // no extension, "a.cfg" has ".cfg".
    for (std::size_t i = length; i > nameStart + 1; --i)
        if (path[i - 1] == '.')
        {
            dot = i - 1;
            break;
        }
    // The extension needs its own copy because the loop writes over path from dot onwards.
    char extension[64];
    kxCopyTextInto(extension, sizeof extension, path + dot);

    for (int n = 1; n <= 999; ++n)
    {
        char numbered[80];
        const std::size_t added = kxFormat(numbered, sizeof numbered, ".%d%s", n, extension);
        // For "kick.wav", dot is 4 and ".1.wav" adds 6, so the buffer must hold 4 + 6 + 1 = 11
        // bytes with the terminator.
        if (dot + added + 1 > static_cast<std::size_t>(capacity))
            return false;
        std::memcpy(path + dot, numbered, added + 1);
        if (!openFile(path, false))
            return true;
    }
    return false;
}

} // namespace Fenn::Q7M
