/*
 * Writes a WAVE file from front to back through one Q7File. open writes the RIFF and format
 * headers, a writeData call adds the samples behind a chunk header, and close goes back to fill in
 * the RIFF size that could not be known earlier. The chunk writers answer false while no file is
 * open. The order of the calls is the order of the chunks in the file.
 */
#include "dsplib/patch/wav/WavWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "dsplib/patch/bytes/Q7ByteOrder.h"
#include "dsplib/patch/wav/PcmConversion.h"

namespace Fenn::Q7M {

WavWriter::~WavWriter()
{
    close();
}

void WavWriter::open(const char* path, std::int32_t sampleRate, std::int32_t bits, std::int32_t channels)
{
    // A file still open gets its RIFF size before the writer moves on to the new one.
    close();
    file = openFile(path, true);
    if (!file)
        return;
    std::uint8_t header[36];
    // The four bytes at offset 4 only hold the place of the RIFF size, which close writes over
    // them.
    std::memcpy(header, "RIFF\x5F\x5F\x5F\x5FWAVEfmt ", 16);
    storeLittleEndian32(header + 16, 16);
    storeLittleEndian16(header + 20, bits == 32 ? 3 : 1);
    storeLittleEndian16(header + 22, static_cast<std::uint8_t>(channels));
    storeLittleEndian32(header + 24, static_cast<std::uint32_t>(sampleRate));
    // The product is formed in 32 bits, as every reader of these files computes it.
    const auto bytesPerSecond =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(sampleRate) * static_cast<std::uint32_t>(channels) *
                                  static_cast<std::uint32_t>(bits));
    // For 44100 Hz, 2 channels and 24 bits the product is 2116800, which gives 264600 bytes per
    // second.
    storeLittleEndian32(header + 28, static_cast<std::uint32_t>(bytesPerSecond / 8));
    storeLittleEndian16(header + 32, static_cast<std::uint8_t>(channels * bits / 8));
    storeLittleEndian16(header + 34, static_cast<std::uint32_t>(bits));
    file->write(header, sizeof header);
}

bool WavWriter::writeDataHeader(std::int64_t byteCount)
{
    // The chunk's size field has 32 bits, so a larger count is refused before anything is written.
    if (!file || byteCount < 0 || byteCount > 0xFFFFFFFFll)
        return false;
    std::uint8_t header[8];
    std::memcpy(header, "data", 4);
    storeLittleEndian32(header + 4, static_cast<std::uint32_t>(byteCount));
    return file->write(header, sizeof header);
}

bool WavWriter::writePad(std::int64_t byteCount)
{
    // RIFF chunks start at even offsets. Three 24-bit values take 9 bytes and get one zero byte,
    // while the size field still says 9.
    if ((byteCount & 1) == 0)
        return true;
    const std::uint8_t zero = 0;
    return file->write(&zero, 1);
}

bool WavWriter::writeData16(const std::int16_t* values, std::int32_t count)
{
    // A negative count is taken as zero and writes an empty chunk; two bytes per value never need
    // a pad.
    const std::int64_t bytes = 2 * std::int64_t{std::max(count, 0)};
    if (!writeDataHeader(bytes))
        return false;
    return file->write(values, bytes);
}

bool WavWriter::writeData24(const float* values, std::int32_t count)
{
    const std::int64_t n = std::max(count, 0);
    if (!writeDataHeader(3 * n))
        return false;
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(3 * n));
    floatToInt24(packed.data(), values, static_cast<std::int32_t>(n), true);
    const bool written = file->write(packed.data(), 3 * n);
    // writePad stands first so that the pad is attempted even when the samples failed to write.
    return writePad(3 * n) && written;
}

bool WavWriter::writeData24Raw(const std::uint8_t* bytes, std::int32_t count)
{
    const std::int64_t n = 3 * std::int64_t{std::max(count, 0)};
    if (!writeDataHeader(n))
        return false;
    file->write(bytes, n);
    writePad(n);
    return true;
}

bool WavWriter::writeData32(const void* values, std::int32_t count)
{
    const std::int64_t bytes = 4 * std::int64_t{std::max(count, 0)};
    if (!writeDataHeader(bytes))
        return false;
    return file->write(values, bytes);
}

bool WavWriter::writeAcidChunk(float tempo)
{
    if (!file)
        return false;
    // Eight bytes of chunk header and 24 of content; the fields not set below stay zero.
    std::uint8_t chunk[32] = {};
    std::memcpy(chunk, "acid", 4);
    storeLittleEndian32(chunk + 4, 24);
    storeLittleEndian32(chunk + 8, 5);
    storeLittleEndian16(chunk + 24, 4);
    storeLittleEndian16(chunk + 26, 4);
    storeLittleEndian32(chunk + 28, std::bit_cast<std::uint32_t>(tempo));
    return file->write(chunk, sizeof chunk);
}

void WavWriter::close()
{
    if (!file)
        return;
    // Everything was written in sequence, so the position is the file's length; it must be read
    // before the seek moves it.
    const std::int64_t length = file->getPosition();
    std::uint8_t size[4];
    storeLittleEndian32(size, static_cast<std::uint32_t>(length - 8));
    if (file->seek(4))
        file->write(size, sizeof size);
    file.reset();
}

} // namespace Fenn::Q7M
