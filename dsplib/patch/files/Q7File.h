#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    The library's abstract file: everything the library reads or writes goes through
    one (a host may serve files from an archive or from memory). Deleting it closes it.
    Used by one thread at a time.
*/
class Q7File
{
public:
    virtual ~Q7File() = default;

    /** Size in bytes (0 for a file opened for writing). */
    virtual std::int64_t getSize() = 0;
    virtual std::int64_t getPosition() = 0;
    virtual bool seek(std::int64_t position) = 0;
    /** Reads at most count bytes at the position; answers the bytes read. */
    virtual std::int64_t read(void* buffer, std::int64_t count) = 0;
    /** True when every byte was written. */
    virtual bool write(const void* data, std::int64_t count) = 0;
};

/** Opens path for reading or writing; absent when it cannot be opened. */
using Q7FileOpener = std::unique_ptr<Q7File> (*)(const char* path, bool forWriting);

/** Opens a file through the process-wide opener (by default a C standard-I/O file). */
std::unique_ptr<Q7File> openFile(const char* path, bool forWriting);

/** Replaces the process-wide opener (an absent one restores the default); set it before
    any file is opened. */
void setFileOpener(Q7FileOpener opener) noexcept;

/**
    Reads size bytes at offset (a negative offset reads at the position; a size below 1
    reads to the end). Absent, with size 0, when the offset lies at or past the end, the
    seek fails or fewer bytes arrive than asked.
*/
std::unique_ptr<std::uint8_t[]> readFileBlock(Q7File& file, std::int64_t& size, std::int64_t offset);

/**
    Makes path (a terminated text in a buffer of capacity bytes) name a file that does
    not exist: unchanged when it is free, else ".1" ... ".999" put before the file name's
    extension (or at its end without one). False when all are taken or the buffer has no
    room; the buffer then holds the last name tried.
*/
bool makeUniqueFileName(char* path, std::int32_t capacity);

} // namespace Fenn::Q7M
