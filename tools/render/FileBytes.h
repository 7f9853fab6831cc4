#pragma once

// A file's fields where its layout puts them, for the checks that read a file's layout
// before a library's reader sees it.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace Render::FileBytes {

/** Bytes a reader is shown in place of the file's own at an offset. */
struct Patch
{
    std::int64_t at = 0;
    std::string bytes;
};

/** The bytes at an offset; fewer when the file ends before them. */
inline std::string bytesAt(juce::InputStream& file, std::int64_t at, int count)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    if (!file.setPosition(at))
        return {};
    const int got = file.read(bytes.data(), count);
    bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
    return bytes;
}

inline std::uint64_t littleEndianAt(const std::string& bytes, std::size_t offset, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

inline std::uint64_t bigEndianAt(const std::string& bytes, std::size_t offset, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

/** A chunk's four-character name as a message shows it. */
inline std::string nameOf(const std::string& id)
{
    std::string name = "\"";
    for (const char c : id)
        name += c >= 0x20 && c < 0x7f ? std::string(1, c) : "?";
    return name + "\"";
}

inline std::string byteText(std::int64_t offset)
{
    return "byte " + std::to_string(offset);
}

/** A chunk's header, as a walk through a list of chunks reads it. */
struct ChunkHeader
{
    std::string id;
    std::uint32_t size = 0;
};

/** What the walk found where it stands. */
enum class ChunkStep
{
    chunk,  ///< a chunk's header
    end,    ///< only a few zero bytes of padding before the list's end
    damaged ///< a cut header, or one chunk more than chunksLeft allows
};

/**
 * Reads the header of the chunk at an offset before the end of its list (sizes in the
 * file's byte order), counting it against chunksLeft: a file of more chunks than any
 * recording is a trap to walk through. Damaged comes with what is wrong.
 */
inline ChunkStep readChunkHeader(juce::InputStream& file, std::int64_t at, std::int64_t end, bool bigEndian,
                                 int& chunksLeft, ChunkHeader& header, std::string& problem)
{
    if (end - at < 8)
    {
        // A few zero bytes of padding are harmless; anything else is a cut chunk header.
        const std::string rest = bytesAt(file, at, static_cast<int>(end - at));
        if (rest.find_first_not_of('\0') == std::string::npos)
            return ChunkStep::end;
        problem = "the file is damaged: it ends inside the header of a chunk at " + byteText(at);
        return ChunkStep::damaged;
    }
    if (--chunksLeft < 0)
    {
        problem = "the file is damaged: it has more chunks than any recording";
        return ChunkStep::damaged;
    }
    const std::string bytes = bytesAt(file, at, 8);
    header.id = bytes.substr(0, 4);
    header.size = static_cast<std::uint32_t>(bigEndian ? bigEndianAt(bytes, 4, 4) : littleEndianAt(bytes, 4, 4));
    return ChunkStep::chunk;
}

} // namespace Render::FileBytes
