/*
 * Walks an Ogg file page by page from byte 0, checking each page before moving on to where its
 * lengths say the next one begins. The order within a page matters: capture bytes, version,
 * lengths and checksum come first, and only then are its flags, serial and page number held
 * against the stream it belongs to. Streams in progress sit in a list that gains an entry on a
 * first page and loses it on a last one, when that stream's end is reported. The first fault stops
 * the walk with a sentence, and a stream still listed at the file's end is a fault too.
 */
#include "tools/render/OggLayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace Render {

namespace {

constexpr int pageHeaderBytes = 27;
constexpr unsigned char continuedPacket = 0x01;
constexpr unsigned char firstPage = 0x02;
constexpr unsigned char lastPage = 0x04;

/** Ogg's CRC-32: polynomial 0x04C11DB7, most significant bit first, from 0, not inverted. */
class PageChecksum
{
public:
    // Puts each byte value in the top eight bits and shifts it out bit by bit, mixing the
    // polynomial in whenever a 1 falls off. Entry 1, for example, loses its only 1 on the eighth
    // shift and so is the polynomial itself.
    PageChecksum()
    {
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t value = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) != 0 ? value << 1 ^ 0x04c11db7u : value << 1;
            table[i] = value;
        }
    }

    // The running value goes in and comes back, so a page can be summed in pieces with the same
    // result as in one go; read needs this to swap the stored checksum for zeros.
    std::uint32_t update(std::uint32_t crc, const unsigned char* bytes, std::size_t count) const noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            crc = crc << 8 ^ table[(crc >> 24 ^ bytes[i]) & 0xff];
        return crc;
    }

private:
    std::array<std::uint32_t, 256> table{};
};

// Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t littleEndian32(const unsigned char* bytes) noexcept
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

/** One logical stream while its pages come. */
struct OpenStream
{
    std::uint32_t serial = 0;
    // The page number its next page must carry, counted from 0.
    std::uint32_t nextPage = 0;
    bool packetOpen = false;  ///< its last page ended inside a packet
    std::int64_t reached = 0; ///< the highest granule position of its pages so far
};

// Gathered unsigned from the highest byte down, then taken as signed: eight bytes of 0xFF give -1,
// Ogg's mark for a page on which no packet ends.
std::int64_t littleEndian64(const unsigned char* bytes) noexcept
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return static_cast<std::int64_t>(value);
}

} // namespace

bool OggLayout::isOgg(juce::InputStream& file)
{
    char capture[4] = {};
    return file.setPosition(0) && file.read(capture, 4) == 4 && std::memcmp(capture, "OggS", 4) == 0;
}

bool OggLayout::read(juce::InputStream& file, std::string& problem, std::vector<StreamEnd>& ends)
{
    // After a failure, ends still holds the streams that finished before the fault.
    ends.clear();
    static const PageChecksum checksum;
    const std::int64_t fileSize = file.getTotalLength();
    std::vector<OpenStream> open;
    // Every serial number seen so far, kept after its stream has left the open list, so that a
    // later link cannot use it again.
    std::unordered_set<std::uint32_t> serials;
    bool linkStarting = false; // its first pages are coming: more streams may start beside it
    // Room for the largest page there can be: 27 header bytes, 255 segment lengths and 255
    // segments of 255 bytes, 65307 in all. No page's lengths can therefore overrun it.
    std::vector<unsigned char> page(pageHeaderBytes + 255 + 255 * 255);
    std::int64_t at = 0;
    if (!file.setPosition(0))
    {
        problem = "the file cannot be read from its start";
        return false;
    }
    while (at < fileSize)
    {
        const std::string where = "the Ogg page at byte " + std::to_string(at);
        const std::string cut = "the file ends at byte " + std::to_string(fileSize) + ", inside " + where;
        const auto headerRead = static_cast<int>(std::min<std::int64_t>(pageHeaderBytes, fileSize - at));
        const int got = file.read(page.data(), headerRead);
        // A short read is compared only as far as it goes: two bytes "Og" at the file's end count
        // as a page cut off, other bytes as no page.
        if (got <= 0 || std::memcmp(page.data(), "OggS", static_cast<std::size_t>(std::min(got, 4))) != 0)
        {
            problem = "there is no Ogg page at byte " + std::to_string(at) + ", where the page before it ends";
            return false;
        }
        if (got < pageHeaderBytes)
        {
            problem = cut;
            return false;
        }
        if (page[4] != 0)
        {
            problem = where + " is of Ogg version " + std::to_string(page[4]) + ", which the renderer does not read";
            return false;
        }
        const int segments = page[26];
        int bodyBytes = 0;
        if (file.read(page.data() + pageHeaderBytes, segments) != segments)
        {
            problem = cut;
            return false;
        }
        // The body is as long as its segment lengths add up to: lengths 255, 255 and 10 make 520
        // bytes, after a header of 27 + 3 = 30.
        for (int i = 0; i < segments; ++i)
            bodyBytes += page[pageHeaderBytes + static_cast<std::size_t>(i)];
        const int headerBytes = pageHeaderBytes + segments;
        if (fileSize - at < headerBytes + bodyBytes || file.read(page.data() + headerBytes, bodyBytes) != bodyBytes)
        {
            problem = where + " runs to byte " + std::to_string(at + headerBytes + bodyBytes) +
                      ", past the file's end at byte " + std::to_string(fileSize);
            return false;
        }
        const std::uint32_t stored = littleEndian32(page.data() + 22);
        const unsigned char zeros[4] = {};
        // The checksum covers the whole page with its own field, bytes 22 to 25, counted as zeros,
        // hence the three pieces.
        std::uint32_t crc = checksum.update(0, page.data(), 22);
        crc = checksum.update(crc, zeros, 4);
        crc = checksum.update(crc, page.data() + 26, static_cast<std::size_t>(headerBytes - 26 + bodyBytes));
        if (crc != stored)
        {
            problem = where + " fails its checksum";
            return false;
        }

        const unsigned char flags = page[5];
        const std::uint32_t serial = littleEndian32(page.data() + 14);
        const std::uint32_t sequence = littleEndian32(page.data() + 18);
        // Finds only streams still going on; one that has had its last page is no longer in the
        // list.
        auto stream =
            std::find_if(open.begin(), open.end(), [serial](const OpenStream& s) { return s.serial == serial; });
        if ((flags & firstPage) != 0)
        {
            if (!serials.insert(serial).second)
            {
                problem = where +
                          " starts a stream under the serial number of an earlier one, where each stream "
                          "has its own";
                return false;
            }
            // A link's streams all start before any of them goes on.
            if (!open.empty() && !linkStarting)
            {
                problem = where + " starts a stream before the streams going on have ended";
                return false;
            }
            linkStarting = true;
            // The new stream expects page 0 and has no packet open, so the checks below also hold
            // its first page to that.
            open.push_back({serial, 0, false});
            // Adding to the vector may have moved its elements, so the iterator found earlier is
            // replaced.
            stream = open.end() - 1;
        }
        else
        {
            linkStarting = false;
            if (stream == open.end())
            {
                problem = where + (serials.count(serial) != 0 ? " follows the last page of its stream"
                                                              : " belongs to no stream that has started");
                return false;
            }
        }
        if (sequence != stream->nextPage)
        {
            problem = where + " is page " + std::to_string(sequence) + " of its stream where page " +
                      std::to_string(stream->nextPage) + " should be: " +
                      (sequence > stream->nextPage ? "a page is missing" : "the pages are out of order");
            return false;
        }
        if (((flags & continuedPacket) != 0) != stream->packetOpen)
        {
            problem = where + (stream->packetOpen ? " does not go on with the packet the page before it left unfinished"
                                                  : " goes on with a packet that the page before it finished");
            return false;
        }
        ++stream->nextPage;
        // A segment of 255 bytes means the packet goes on, a shorter one (0 included) ends it. A
        // page without segments leaves the state as it was.
        if (segments > 0)
            stream->packetOpen = page[pageHeaderBytes + static_cast<std::size_t>(segments) - 1] == 255;
        // The last page's granule position is the stream's length, to which the decoder cuts
        // its last packet: one short of what the pages before reached would cut it silently.
        const std::int64_t granule = littleEndian64(page.data() + 6);
        if ((flags & lastPage) != 0)
        {
            if (stream->packetOpen)
            {
                problem = where + " ends its stream inside a packet";
                return false;
            }
            if (granule < stream->reached || granule < 0)
            {
                problem = where + " ends its stream at granule position " + std::to_string(granule) + ", before the " +
                          std::to_string(stream->reached) + " frames its earlier pages reach";
                return false;
            }
            // Pages that hold only headers leave reached at 0, and a granule of -1 never lowers
            // it, so 0 here means that no earlier page completed any audio.
            ends.push_back({serial, granule, stream->reached <= 0});
            open.erase(stream);
        }
        else
            stream->reached = std::max(stream->reached, granule);
        at += headerBytes + bodyBytes;
    }
    if (!open.empty())
    {
        problem = "the file ends at byte " + std::to_string(fileSize) +
                  " before the last page of its stream (no page marks the stream's end)";
        return false;
    }
    return true;
}

} // namespace Render
