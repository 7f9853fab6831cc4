/*
 * Assembles small audio files as byte strings. The number helpers write values at a fixed width in
 * either byte order, and the rate, format and sample helpers join them into chunk contents. A
 * builder collects chunks in body through chunk and raw, and bytes() puts the container header in
 * front once the total size is known. The kind chosen by the factory function decides byte order,
 * size rule and padding.
 */
#include "dsplib/patch/testing/ChunkFileBuilder.h"

#include <bit>
#include <cmath>

namespace Fenn::Q7M::Testing {

namespace {

// Only the low width bytes are kept, so le16(0x12345) gives 45 23. The width must not exceed 8,
// since shifting a 64-bit value by 64 or more is undefined.
std::string littleEndian(std::uint64_t v, int width)
{
    std::string s;
    for (int i = 0; i < width; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

std::string bigEndian(std::uint64_t v, int width)
{
    std::string s;
    for (int i = width - 1; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

} // namespace

std::string le16(std::uint32_t v)
{
    return littleEndian(v, 2);
}
std::string le32(std::uint32_t v)
{
    return littleEndian(v, 4);
}
std::string le64(std::uint64_t v)
{
    return littleEndian(v, 8);
}
std::string be16(std::uint32_t v)
{
    return bigEndian(v, 2);
}
std::string be32(std::uint32_t v)
{
    return bigEndian(v, 4);
}
std::string be64(std::uint64_t v)
{
    return bigEndian(v, 8);
}
// Writes the bit pattern, not a converted number: 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
std::string leFloat(float v)
{
    return le32(std::bit_cast<std::uint32_t>(v));
}
std::string beFloat(float v)
{
    return be32(std::bit_cast<std::uint32_t>(v));
}
std::string beDouble(double v)
{
    return be64(std::bit_cast<std::uint64_t>(v));
}

std::string aiffRate(std::uint32_t rate)
{
    // m x 2^(e - 16406) with a 24-bit m whose top bit is set.
    int e = 16406;
    std::uint64_t m = rate;
    // Rates of 2^24 and above lose their low bits here, because the mantissa keeps 24 bits.
    while (m >= (1u << 24))
    {
        m >>= 1;
        ++e;
    }
    // 44100 is shifted left 8 times to 0xAC4400 and e drops to 16398, giving 40 0E AC 44 00 and
    // five zero bytes. The test for zero keeps a rate of 0 from looping forever.
    while (m != 0 && m < (1u << 23))
    {
        m <<= 1;
        --e;
    }
    return be16(static_cast<std::uint32_t>(e)) + bigEndian(m, 3) + std::string(5, '\0');
}

std::string wavFormat(int tag, int channels, std::uint32_t rate, int bits, int blockAlign)
{
    // A negative blockAlign asks for the derived value: 2 channels of 16 bits give 4, and at 44100
    // a byte rate of 176400. Zero is written as given, so a test can produce such a header.
    const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
    return le16(static_cast<std::uint32_t>(tag)) + le16(static_cast<std::uint32_t>(channels)) + le32(rate) +
           le32(rate * static_cast<std::uint32_t>(align)) + le16(static_cast<std::uint32_t>(align)) +
           le16(static_cast<std::uint32_t>(bits));
}

std::string pcm16(const std::vector<std::int16_t>& values)
{
    std::string s;
    for (const std::int16_t v : values)
        s += le16(static_cast<std::uint16_t>(v));
    return s;
}

ChunkFileBuilder ChunkFileBuilder::riff(const char* form)
{
    return ChunkFileBuilder(Kind::Riff, form);
}
ChunkFileBuilder ChunkFileBuilder::form(const char* type)
{
    return ChunkFileBuilder(Kind::Form, type);
}
ChunkFileBuilder ChunkFileBuilder::caf()
{
    return ChunkFileBuilder(Kind::Caf, "caff");
}
ChunkFileBuilder ChunkFileBuilder::wave64()
{
    return ChunkFileBuilder(Kind::Wave64, "wave");
}

// The id must have at least four characters, as exactly four are copied. RIFF and FORM sizes leave
// out the pad byte: 3 data bytes store size 3 and gain one zero. CAF chunks get no padding.
ChunkFileBuilder& ChunkFileBuilder::chunk(const char* id, const std::string& data)
{
    const auto n = static_cast<std::uint32_t>(data.size());
    switch (kind)
    {
    case Kind::Riff: body += std::string(id, 4) + le32(n) + data + std::string(n & 1, '\0'); break;
    case Kind::Form: body += std::string(id, 4) + be32(n) + data + std::string(n & 1, '\0'); break;
    case Kind::Caf: body += std::string(id, 4) + be64(n) + data; break;
    case Kind::Wave64:
        // The Wave64 size includes its own 24-byte header, a 16-byte id and an 8-byte size, but
        // not the padding to a multiple of 8. Five data bytes store 29 and are followed by 3
        // zeros.
        body +=
            std::string(id, 4) + std::string(12, '\x11') + le64(n + 24u) + data + std::string((8 - n % 8) % 8, '\0');
        break;
    }
    return *this;
}

ChunkFileBuilder& ChunkFileBuilder::raw(const std::string& bytes)
{
    body += bytes;
    return *this;
}

// Leaves the builder unchanged, so more chunks can follow and bytes() can be called again. The
// size covers raw bytes and padding too, plus 4 for the form type, or 40 for the Wave64 header.
// The CAF header carries no total size.
std::string ChunkFileBuilder::bytes() const
{
    const auto n = static_cast<std::uint32_t>(body.size());
    switch (kind)
    {
    case Kind::Riff: return "RIFF" + le32(n + 4) + type + body;
    case Kind::Form: return "FORM" + be32(n + 4) + type + body;
    case Kind::Caf: return "caff" + be16(1) + be16(0) + body;
    case Kind::Wave64:
        return "riff" + std::string(12, '\x22') + le64(n + 40u) + "wave" + std::string(12, '\x33') + body;
    }
    return {};
}

// Three mono samples give a 50-byte file whose RIFF size is 42. Values are written in the given
// order, so several channels must already be interleaved.
std::string wav16(const std::vector<std::int16_t>& values, std::uint32_t rate, int channels)
{
    return ChunkFileBuilder::riff()
        .chunk("fmt ", wavFormat(1, channels, rate, 16))
        .chunk("data", pcm16(values))
        .bytes();
}

} // namespace Fenn::Q7M::Testing
