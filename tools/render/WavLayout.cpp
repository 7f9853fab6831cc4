/*
 * Walks the chunks of a RIFF or RF64 WAV file and checks sizes, order and sample format against
 * the file's real length. read() resets the state, works out where the chunks start and end, and
 * hands over to readChunks(), which calls readFormat() and readList() for the chunks that need
 * more than a size check. They share fileSize as the outer bound, chunksLeft as the limit of the
 * walk, and the seen flags. Damage answers false with a problem text; a sound format that cannot
 * be converted answers true and fills formatText. A depth that needs another header value is noted
 * in changes.
 */
#include "tools/render/WavLayout.h"

#include <algorithm>
#include <cstdio>

namespace Render {

namespace {

// As a size field this marks a size that stands elsewhere (in RF64's ds64 chunk) or was not
// written.
constexpr std::uint32_t unknownSize = 0xffffffffu;

} // namespace

bool WavLayout::isWav(juce::InputStream& file)
{
    // The length is tested first, because compare() throws when its position lies past the end of
    // a short string. Bytes 4 to 7, the declared size, play no part here.
    const std::string head = FileBytes::bytesAt(file, 0, 12);
    return head.size() == 12 && (head.compare(0, 4, "RIFF") == 0 || head.compare(0, 4, "RF64") == 0) &&
           head.compare(8, 4, "WAVE") == 0;
}

bool WavLayout::read(juce::InputStream& file, std::string& problem)
{
    // Cleared so that one object can read several files: a patch or format text left from the last
    // file would be applied to this one.
    changes.clear();
    formatText.clear();
    seenFormat = false;
    seenData = false;
    dataSizeUnknown = false;
    // One budget for the chunks of the file and the sub-chunks of its lists together.
    chunksLeft = 100000;
    fileSize = file.getTotalLength();
    const std::string head = FileBytes::bytesAt(file, 0, 12);
    if (head.size() < 12)
    {
        problem = "the file is too short for a WAV header";
        return false;
    }
    rf64 = head.compare(0, 4, "RF64") == 0;
    // The size field counts from byte 8 on: a file of 44 bytes declares 36.
    std::int64_t declaredEnd = 8 + static_cast<std::int64_t>(FileBytes::littleEndianAt(head, 4, 4));
    std::int64_t start = 12;
    if (rf64)
    {
        // The 64-bit sizes stand in the ds64 chunk that must come first.
        const std::string ds64 = FileBytes::bytesAt(file, 12, 36);
        // The 36 bytes are the chunk's 8-byte header and the 28 bytes its body has at least. The
        // size counts as 0 when fewer could be read, which the test below refuses.
        const std::uint64_t size = ds64.size() == 36 ? FileBytes::littleEndianAt(ds64, 4, 4) : 0;
        if (ds64.size() < 36 || ds64.compare(0, 4, "ds64") != 0 || size < 28 ||
            20 + static_cast<std::int64_t>(size) > fileSize)
        {
            problem = "the file is damaged: an RF64 file without its \"ds64\" chunk of sizes after its header";
            return false;
        }
        // Behind the chunk's own header come two 64-bit sizes, that of the file and that of the
        // data chunk.
        const std::uint64_t riffSize = FileBytes::littleEndianAt(ds64, 8, 8);
        rf64DataSize = FileBytes::littleEndianAt(ds64, 16, 8);
        // Compared unsigned before the cast, since a size beyond the signed range would turn
        // negative and end the walk before it began. A claim of the file's length or more is taken
        // as the file's end.
        declaredEnd =
            riffSize < static_cast<std::uint64_t>(fileSize) ? 8 + static_cast<std::int64_t>(riffSize) : fileSize;
        // An odd body is followed by a pad byte: a size of 28 starts the chunks at byte 48, one of
        // 29 at byte 50.
        start = 20 + static_cast<std::int64_t>(size + (size & 1));
    }
    // The reader walks to the end the header declares or to the file's end, whichever is first.
    if (!readChunks(file, start, std::min(declaredEnd, fileSize), problem))
    {
        // With a data size of 0 the walk goes on directly behind the data header and takes samples
        // for a chunk header. What it then complains of would mislead, so this text replaces it. A
        // data chunk of size 0 at the very end of the file does not come here, as the walk ends
        // well.
        if (dataSizeUnknown)
            problem =
                "its \"data\" chunk gives no size (0 or 0xFFFFFFFF) and what follows it is no chunk: a "
                "recording streamed or broken off before its sizes were written, whose end the renderer "
                "does not guess";
        return false;
    }
    // A data chunk without a format before it was refused in readChunks(), so what arrives here
    // has neither.
    if (!seenFormat)
    {
        problem = "the file is damaged: it has no \"fmt \" chunk to say what its samples are";
        return false;
    }
    return true;
}

// Steps from header to header; bodies are passed over by their declared size, apart from the
// format and the lists. It can answer false with an empty problem, for a data chunk of unknown
// size, and read() then supplies the text.
bool WavLayout::readChunks(juce::InputStream& file, std::int64_t start, std::int64_t end, std::string& problem)
{
    std::int64_t at = start;
    while (at < end)
    {
        FileBytes::ChunkHeader header;
        // Anything but a chunk ends the walk: ChunkStep::end as a success, another step as a
        // failure.
        const FileBytes::ChunkStep step = FileBytes::readChunkHeader(file, at, end, false, chunksLeft, header, problem);
        if (step != FileBytes::ChunkStep::chunk)
            return step == FileBytes::ChunkStep::end;
        const std::string& id = header.id;
        const std::uint32_t size = header.size;
        const std::int64_t body = at + 8;
        if (id == "data")
        {
            if (seenData)
            {
                problem = "the file is damaged: it has a second \"data\" chunk at " + FileBytes::byteText(at);
                return false;
            }
            if (!seenFormat)
            {
                problem =
                    "its \"data\" chunk comes before its \"fmt \" chunk, an order the renderer's WAV reader "
                    "does not read (rewrite the file with the format first)";
                return false;
            }
            seenData = true;
            // Held in 64 bits for the size from ds64, which replaces the field only when that
            // field is 0xFFFFFFFF. An RF64 file with a smaller size there is read by the field
            // itself.
            std::uint64_t bytes = size;
            if (rf64 && size == unknownSize)
                bytes = rf64DataSize;
            else if (size == unknownSize || size == 0)
                dataSizeUnknown = true;
            // Without a size there is no telling where the next header stands, so the walk stops
            // here. The text is left to read(), which sees dataSizeUnknown.
            if (size == unknownSize && !rf64)
            {
                problem.clear();
                return false;
            }
            // Cut short: the samples end with the file, which the reader's check reports.
            if (bytes > static_cast<std::uint64_t>(fileSize - body))
                return true;
            // The test above bounds bytes by what the file still holds, so neither the cast nor
            // the pad byte can overflow.
            at = body + static_cast<std::int64_t>(bytes + (bytes & 1));
            continue;
        }
        // The bound is the file's end, not the one the header declares: a chunk that crosses the
        // declared end is accepted and is the last one walked. Subtracting on the right keeps the
        // claimed size out of any sum.
        if (static_cast<std::int64_t>(size) > fileSize - body)
        {
            problem = "the file is damaged: its " + FileBytes::nameOf(id) + " chunk at " + FileBytes::byteText(at) +
                      " claims " + std::to_string(size) + " bytes, past the file's end at " +
                      FileBytes::byteText(fileSize);
            return false;
        }
        // Both readers below come after the size check and count on the whole body lying within
        // the file.
        if (id == "fmt " && !readFormat(file, body, size, problem))
            return false;
        if (id == "LIST" && !readList(file, body, body + size, problem))
            return false;
        // Moves on by at least the 8 bytes of the header, so an empty chunk cannot hold the loop
        // in place.
        at = body + size + (size & 1);
    }
    return true;
}

// Here body is the first byte behind the list's header and end is where its declared size stops,
// pad byte not counted. The caller has checked that end lies within the file.
bool WavLayout::readList(juce::InputStream& file, std::int64_t body, std::int64_t end, std::string& problem)
{
    const std::string where = "its \"LIST\" chunk at " + FileBytes::byteText(body - 8);
    if (end - body < 4)
    {
        problem = "the file is damaged: " + where + " is too short for its type";
        return false;
    }
    // The reader walks an odd-sized list up to its pad byte: past the file's end it would
    // read the same empty sub-chunk there for ever.
    if ((end - body) % 2 != 0 && end + 1 > fileSize)
    {
        problem = "the file is damaged: " + where + " has an odd size and the file ends before its pad byte";
        return false;
    }
    const std::string type = FileBytes::bytesAt(file, body, 4);
    for (std::int64_t at = body + 4; at < end;)
    {
        if (end - at < 8)
        {
            problem = "the file is damaged: " + where + " ends inside the header of a sub-chunk at " +
                      FileBytes::byteText(at);
            return false;
        }
        // An empty sub-chunk takes just 8 bytes, so a large list could hold a great many; they
        // count against the same limit as the chunks outside.
        if (--chunksLeft < 0)
        {
            problem = "the file is damaged: " + where + " has more sub-chunks than any recording";
            return false;
        }
        const std::string header = FileBytes::bytesAt(file, at, 8);
        const std::string id = header.substr(0, 4);
        const auto size = static_cast<std::uint32_t>(FileBytes::littleEndianAt(header, 4, 4));
        // At least 8 bytes are left here, so the right side is not negative; a size of 0 passes.
        if (static_cast<std::int64_t>(size) > end - (at + 8))
        {
            problem = "the file is damaged: the " + FileBytes::nameOf(id) + " sub-chunk at " + FileBytes::byteText(at) +
                      " claims " + std::to_string(size) + " bytes, past the end of " + where + " at " +
                      FileBytes::byteText(end);
            return false;
        }
        // The reader takes a label's and a text's fields before their sizes are known to hold them.
        const std::uint32_t fields = type == "adtl" ? (id == "ltxt"                   ? 20u
                                                       : id == "labl" || id == "note" ? 4u
                                                                                      : 0u)
                                                    : 0u;
        // For other lists and other names fields is 0, so an entry of any size passes: an empty
        // one in an INFO list is no damage.
        if (size < fields)
        {
            problem = "the file is damaged: the " + FileBytes::nameOf(id) + " sub-chunk at " + FileBytes::byteText(at) +
                      " is too short for its fields";
            return false;
        }
        // A note of 5 bytes moves on by 14: header, body and pad. An odd last entry can leave the
        // position one past end, which ends the loop too.
        at += 8 + size + (size & 1);
    }
    return true;
}

// Has three outcomes: false with a problem for damage, true with formatText set for a sound format
// that cannot be converted, and true with formatText empty for one that can, perhaps by way of a
// patch. The walk over the chunks goes on after either true.
bool WavLayout::readFormat(juce::InputStream& file, std::int64_t body, std::uint32_t size, std::string& problem)
{
    if (seenFormat)
    {
        problem = "the file is damaged: it has a second \"fmt \" chunk at " + FileBytes::byteText(body - 8);
        return false;
    }
    seenFormat = true;
    if (size < 16)
    {
        problem =
            "the file is damaged: its \"fmt \" chunk holds " + std::to_string(size) + " bytes, too few for a format";
        return false;
    }
    // Sixteen bytes hold the plain fields; an extensible format needs 40, its 16-byte identifier
    // starting at offset 24. Anything beyond is not looked at.
    const std::string format = FileBytes::bytesAt(file, body, static_cast<int>(std::min<std::uint32_t>(size, 40)));
    auto code = static_cast<std::uint32_t>(FileBytes::littleEndianAt(format, 0, 2));
    const auto channels = static_cast<std::uint32_t>(FileBytes::littleEndianAt(format, 2, 2));
    const auto blockAlign = static_cast<std::uint32_t>(FileBytes::littleEndianAt(format, 12, 2));
    const auto bits = static_cast<std::uint32_t>(FileBytes::littleEndianAt(format, 14, 2));
    if (code == 0xfffe)
    {
        if (format.size() < 40)
        {
            problem = "the file is damaged: its extensible \"fmt \" chunk holds " + std::to_string(size) +
                      " bytes, too few for its sub-format";
            return false;
        }
        // The sub-format's identifier starts with the plain format's code.
        code = static_cast<std::uint32_t>(FileBytes::littleEndianAt(format, 24, 4));
    }
    // A format the renderer does not decode goes no further: JUCE's reader would hand an Ogg
    // Vorbis one (0x674f...) to its Ogg decoder, whatever the rest of the header says.
    if (code != 1 && code != 3)
    {
        // An extensible format names its sub-format by the first 32 bits of its identifier.
        char hex[16];
        // Plain codes show four digits, as 0x0007, and longer identifiers eight; both fit the 16
        // bytes with their ending zero.
        std::snprintf(hex, sizeof hex, code > 0xffff ? "0x%08x" : "0x%04x", static_cast<unsigned>(code));
        formatText = std::string("its samples are in WAV format ") + hex +
                     ", which the renderer cannot decode (it reads PCM and floating point)";
        return true;
    }
    // JUCE's reader names each channel of an extensible format, discrete ones past the mask's,
    // as a channel type: past 64 channels they are no types at all.
    if (channels > 64)
    {
        problem = "its \"fmt \" chunk announces " + std::to_string(channels) +
                  " channels, more than the 64 the renderer reads";
        return false;
    }
    // Without channels the file holds no audio: the reader's own checks tell it.
    if (channels == 0)
        return true;
    // Bits that one sample occupies in a frame: 4 bytes for 2 channels give 16. A frame that does
    // not divide evenly gives 0, which matches none of the depths below. The division needs the
    // return for 0 channels above.
    const std::uint32_t container = blockAlign % channels == 0 ? blockAlign / channels * 8 : 0;
    if (code == 1)
    {
        if (bits == container && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
            return true;
        // 12 bits in 4-byte stereo frames have 16-bit containers: the patch then puts 16 into the
        // two bytes of the depth field, low byte first. 24 bits in 32-bit containers do not come
        // in here, as 24 is a multiple of 8, and end in the text below.
        if (bits % 8 != 0 && bits < container && (container == 16 || container == 24 || container == 32))
        {
            // The samples are left-justified in their containers: read as the container's depth,
            // the unused low bits are the zeros they hold.
            changes.push_back({body + 14, std::string{static_cast<char>(container), '\0'}});
            return true;
        }
        formatText = "its samples are " + std::to_string(bits) + "-bit PCM in frames of " + std::to_string(blockAlign) +
                     " bytes for " + std::to_string(channels) +
                     " channels, a layout the renderer cannot convert (it reads 8, 16, 24 and 32 bits, and "
                     "smaller depths in those containers)";
        return true;
    }
    if (bits == 32 && container == 32)
        return true;
    formatText = "its samples are " + std::to_string(bits) +
                 "-bit floating point, a depth the renderer cannot "
                 "convert (it reads 32-bit floating point)";
    return true;
}

} // namespace Render
