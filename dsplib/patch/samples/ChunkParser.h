#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/patch/files/Q7File.h"

namespace Fenn::Q7M {

/**
    Walks chunk-structured audio files: RIFF and RF64 "WAVE", Wave64, IFF "FORM" of type
    "AIFF" or "AIFC", and CAF. Reads the container header, then hands every chunk to
    onChunk, entering "LIST" chunks. Knows nothing of audio: the sample reader derives
    from it.

    Everything comes from a file and is checked: a header or field is read only when it
    lies inside the data that remains, so a short or hostile file ends the walk with
    "File is corrupt" (or false with an empty message when it is no chunk file at all),
    never with a read out of bounds. One parse at a time, on the loading thread.
*/
class ChunkParser
{
public:
    /** Containers of RIFF and RF64 "WAVE" and of IFF "AIFF" and "AIFC" files, as passed to onChunk. */
    static constexpr std::uint32_t waveContainer = 0x57415645; // "WAVE"
    static constexpr std::uint32_t aiffContainer = 0x41494646; // "AIFF"
    static constexpr std::uint32_t aifcContainer = 0x41494643; // "AIFC"
    /** Containers of Wave64 and CAF files, as passed to onChunk. */
    static constexpr std::uint32_t wave64Container = 0x77617665; // "wave"
    static constexpr std::uint32_t cafContainer = 0x63616666;    // "caff"
    /** Deepest nesting of "LIST" chunks that is entered; deeper ones are skipped. */
    static constexpr int maxListDepth = 8;

    ChunkParser() noexcept = default;
    virtual ~ChunkParser();

    ChunkParser(const ChunkParser&) = delete;
    ChunkParser& operator=(const ChunkParser&) = delete;

    /**
        Reads the header and walks the chunks of length bytes of file (0: its size). A
        file below wholeFileMiB MiB is read whole first. False with an empty message for
        a file that is no chunk file.
    */
    virtual bool parse(Q7File* file, std::int32_t wholeFileMiB, std::int64_t length);

    /** The failure text (or a warning of a subclass); empty while all is well. */
    const char* getMessage() const noexcept { return message; }

protected:
    /** One chunk, with the read position at its data; false stops the walk with failure. */
    virtual bool onChunk(std::uint32_t containerType, std::uint32_t chunkId, std::int32_t chunkLength,
                         std::int32_t dataOffset);

    /** Walks the chunks of a body of remaining bytes from the current offset. */
    bool walkChunks(std::uint32_t containerType, std::int64_t remaining);

    /**
        length bytes at position (negative: the current offset), the offset left behind
        them. The block belongs to the parser until its next read. Absent when the range
        is not inside the file or the read fails.
    */
    const std::uint8_t* readBytes(std::int64_t length, std::int64_t position = -1);

    /** As readBytes, in a block the caller owns. */
    std::unique_ptr<std::uint8_t[]> readBytesCopy(std::int64_t length, std::int64_t position = -1);

    /** A field in big- or little-endian order put into host order, in place. */
    void fromBigEndian(void* field, std::int32_t width) const noexcept;
    void fromLittleEndian(void* field, std::int32_t width) const noexcept;
    /** A field in the container's order put into host order. */
    void fromContainerOrder(void* field, std::int32_t width) const noexcept;

    /** Sets the message (cut to 31 characters). */
    void setMessage(const char* text) noexcept;

    char message[32] = {};
    bool fileBigEndian = false;
    bool hostBigEndian = false;
    /** Where a handler asks the walk to continue (0: behind the chunk). */
    std::int64_t resumeOffset = 0;
    std::int64_t offset = 0;
    std::int64_t length = 0;

private:
    Q7File* file = nullptr;
    std::unique_ptr<std::uint8_t[]> wholeFile;
    std::unique_ptr<std::uint8_t[]> block;
    std::int64_t blockCapacity = 0;
    int listDepth = 0;
};

} // namespace Fenn::Q7M
