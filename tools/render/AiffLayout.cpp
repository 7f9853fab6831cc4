#include "tools/render/AiffLayout.h"

#include <algorithm>

namespace Render {

namespace {

/** The chunks the reader parses for metadata alone, which it is shown under another name. */
bool isMetadataChunk(const std::string& id)
{
    for (const char* name : {"FVER", "INST", "MARK", "COMT", "basc", "cate"})
        if (id == name)
            return true;
    return false;
}

std::string sizeText(std::uint64_t bytes)
{
    return std::to_string(bytes) + " bytes";
}

} // namespace

bool AiffLayout::isAiff(juce::InputStream& file)
{
    const std::string head = FileBytes::bytesAt(file, 0, 12);
    return head.size() == 12 && head.compare(0, 4, "FORM") == 0 &&
           (head.compare(8, 4, "AIFF") == 0 || head.compare(8, 4, "AIFC") == 0);
}

bool AiffLayout::read(juce::InputStream& file, std::string& problem)
{
    changes.clear();
    formatText.clear();
    seenFormat = false;
    seenSamples = false;
    frames = 0;
    frameBytes = 0;
    fileSize = file.getTotalLength();
    const std::string head = FileBytes::bytesAt(file, 0, 12);
    if (head.size() < 12)
    {
        problem = "the file is too short for an AIFF header";
        return false;
    }
    const std::uint64_t formSize = FileBytes::bigEndianAt(head, 4, 4);
    if (formSize > 0x7fffffffu)
    {
        // The reader takes the size as a signed number: past 2 GB it reads no chunk at all.
        problem =
            "its \"FORM\" header claims " + sizeText(formSize) + ", more than the renderer's AIFF reader reads (2 GB)";
        return false;
    }
    // The reader walks to the end the header declares or to the file's end, whichever is first.
    const std::int64_t end = std::min(8 + static_cast<std::int64_t>(formSize), fileSize);
    int chunksLeft = 100000; // a file of more chunks is no recording but a trap to walk through
    for (std::int64_t at = 12; at < end;)
    {
        FileBytes::ChunkHeader header;
        const FileBytes::ChunkStep step = FileBytes::readChunkHeader(file, at, end, true, chunksLeft, header, problem);
        if (step == FileBytes::ChunkStep::damaged)
            return false;
        if (step == FileBytes::ChunkStep::end)
            break;
        const std::string& id = header.id;
        const std::uint32_t size = header.size;
        const std::int64_t body = at + 8;
        const std::string where = "its " + FileBytes::nameOf(id) + " chunk at " + FileBytes::byteText(at);
        if (id == "SSND")
        {
            if (!seenFormat)
            {
                problem =
                    "its \"SSND\" chunk comes before its \"COMM\" chunk, an order the renderer's AIFF reader "
                    "does not read (rewrite the file with the format first)";
                return false;
            }
            if (seenSamples)
            {
                problem = "the file is damaged: it has a second \"SSND\" chunk at " + FileBytes::byteText(at);
                return false;
            }
            seenSamples = true;
            samplesAt = at;
            samplesSize = size;
            // Cut short: the samples end with the file, which the reader's check reports.
            if (static_cast<std::int64_t>(size) > fileSize - body)
                break;
        }
        else if (static_cast<std::int64_t>(size) > fileSize - body)
        {
            problem = "the file is damaged: " + where + " claims " + sizeText(size) + ", past the file's end at " +
                      FileBytes::byteText(fileSize);
            return false;
        }
        if (id == "COMM" && !readFormat(file, body, size, problem))
            return false;
        if (isMetadataChunk(id))
            changes.push_back({at, std::string(1, static_cast<char>(id[0] ^ 0x20))});
        at = body + size + (size & 1);
    }
    if (!seenFormat)
    {
        problem = "the file is damaged: it has no \"COMM\" chunk to say what its samples are";
        return false;
    }
    return checkSamples(file, problem);
}

bool AiffLayout::readFormat(juce::InputStream& file, std::int64_t body, std::uint32_t size, std::string& problem)
{
    const std::string where = "its \"COMM\" chunk at " + FileBytes::byteText(body - 8);
    if (seenFormat)
    {
        problem = "the file is damaged: it has a second \"COMM\" chunk at " + FileBytes::byteText(body - 8);
        return false;
    }
    seenFormat = true;
    // The reader takes 18 bytes, and the 4 after them as the compression type when the chunk is longer.
    if (size < 18 || (size > 18 && size < 22))
    {
        problem = "the file is damaged: " + where + " holds " + sizeText(size) + ", too few for " +
                  (size < 18 ? "a format" : "its compression type");
        return false;
    }
    const std::string format = FileBytes::bytesAt(file, body, size > 18 ? 22 : 18);
    const auto channels = static_cast<std::uint32_t>(FileBytes::bigEndianAt(format, 0, 2));
    const auto bits = static_cast<std::uint32_t>(FileBytes::bigEndianAt(format, 6, 2));
    frames = FileBytes::bigEndianAt(format, 2, 4);
    const std::string compression = size > 18 ? format.substr(18, 4) : "NONE";
    // Without channels the file holds no audio, and past the channels the renderer reads
    // it says no more: the reader's own checks tell those.
    if (channels == 0 || channels > 64)
        return true;
    const std::uint32_t container = (bits + 7) / 8 * 8;
    if (compression == "NONE" || compression == "twos" || compression == "sowt")
    {
        if (bits == 0 || bits > 32)
        {
            formatText = "its samples are " + std::to_string(bits) +
                         "-bit PCM, a depth the renderer cannot convert (it reads 8, 16, 24 and 32 bits, and smaller "
                         "depths in those containers)";
            return true;
        }
        // The samples are left-justified in their containers: read as the container's depth,
        // the unused low bits are the zeros they hold.
        if (bits != container)
            changes.push_back({body + 6, std::string{'\0', static_cast<char>(container)}});
    }
    else if (compression == "fl32" || compression == "FL32")
    {
        if (bits != 32)
        {
            formatText = "its samples are " + std::to_string(bits) +
                         "-bit floating point, a depth the renderer cannot convert (it reads 32-bit floating point)";
            return true;
        }
    }
    else
    {
        formatText = "its samples are in AIFC format " + FileBytes::nameOf(compression) +
                     ", which the renderer cannot decode (it reads \"NONE\", \"twos\", \"sowt\" and \"fl32\")";
        return true;
    }
    frameBytes = std::uint64_t{channels} * container / 8;
    return true;
}

bool AiffLayout::checkSamples(juce::InputStream& file, std::string& problem) const
{
    // Without frames, or in a format it cannot convert, the file is refused for that.
    if (frames == 0 || frameBytes == 0)
        return true;
    const std::string announced = "the " + std::to_string(frames) + " frames its \"COMM\" chunk announces";
    if (!seenSamples)
    {
        problem = "the file is damaged: it has no \"SSND\" chunk holding " + announced;
        return false;
    }
    const std::string where = "its \"SSND\" chunk at " + FileBytes::byteText(samplesAt);
    if (samplesSize < 8)
    {
        problem = "the file is damaged: " + where + " holds " + sizeText(samplesSize) + ", too few for its header";
        return false;
    }
    // The samples start after the chunk's offset and block size fields, and as far on as the offset says.
    const std::uint64_t offset =
        FileBytes::bigEndianAt(FileBytes::bytesAt(file, samplesAt + 8, 4) + std::string(4, '\0'), 0, 4);
    const std::uint64_t room = samplesSize - 8 - std::min<std::uint64_t>(offset, samplesSize - 8);
    if (offset > samplesSize - 8 || frames * frameBytes > room)
    {
        problem = "the file is damaged: " + where + " holds " + std::to_string(room / frameBytes) + " frames (" +
                  sizeText(samplesSize) + " with its samples at offset " + std::to_string(offset) + "), fewer than " +
                  announced;
        return false;
    }
    return true;
}

} // namespace Render
