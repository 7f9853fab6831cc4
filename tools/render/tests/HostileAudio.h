#pragma once

// Audio files as careless or hostile writers make them: headers whose fields say what
// the test wants, with or without the audio they announce.
#include <cstdint>
#include <string>

namespace RenderTestSupport {

inline std::string littleEndian(std::uint64_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return text;
}

inline std::string bigEndian(std::uint64_t value, int bytes)
{
    std::string text;
    for (int i = bytes - 1; i >= 0; --i)
        text.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return text;
}

/** A 44-byte PCM WAV header with these fields, whatever follows it. */
inline std::string wavHeaderClaiming(std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                                     std::uint32_t dataBytes)
{
    const std::uint32_t frameBytes = channels * bits / 8;
    return "RIFF" + littleEndian(36u + dataBytes, 4) + "WAVE" + "fmt " + littleEndian(16, 4) + littleEndian(1, 2) +
           littleEndian(channels, 2) + littleEndian(rate, 4) + littleEndian(std::uint64_t{rate} * frameBytes, 4) +
           littleEndian(frameBytes, 2) + littleEndian(bits, 2) + "data" + littleEndian(dataBytes, 4);
}

/** A RIFF chunk: its name, its size as given (the body's by default) and its body, padded to even length. */
inline std::string riffChunk(const std::string& id, const std::string& body, std::int64_t size = -1)
{
    return id + littleEndian(size >= 0 ? static_cast<std::uint64_t>(size) : body.size(), 4) + body +
           (body.size() % 2 != 0 ? std::string(1, '\0') : std::string());
}

/** A "fmt " chunk's body: format code, channels, rate, bits and bytes per frame as given. */
inline std::string wavFormat(std::uint32_t code, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                             std::uint32_t frameBytes)
{
    return littleEndian(code, 2) + littleEndian(channels, 2) + littleEndian(rate, 4) +
           littleEndian(std::uint64_t{rate} * frameBytes, 4) + littleEndian(frameBytes, 2) + littleEndian(bits, 2);
}

/** A WAV file of these chunks, its RIFF size counting them (or as given). */
inline std::string wavFileOf(const std::string& chunks, std::int64_t riffSize = -1)
{
    return "RIFF" + littleEndian(riffSize >= 0 ? static_cast<std::uint64_t>(riffSize) : 4 + chunks.size(), 4) + "WAVE" +
           chunks;
}

/** The 42 bytes of a FLAC stream's marker and stream info alone, claiming frames at the rate (stereo, 16 bits). */
inline std::string flacHeaderClaiming(std::uint64_t frames, std::uint64_t rate)
{
    const std::uint64_t format = rate << 44 | std::uint64_t{2 - 1} << 41 | std::uint64_t{16 - 1} << 36 | frames;
    const std::string info = bigEndian(4096, 2) + bigEndian(4096, 2) + bigEndian(0, 3) + bigEndian(0, 3) +
                             bigEndian(format, 8) + std::string(16, '\0'); // no checksum
    return "fLaC" + bigEndian(0x80000000u | info.size(), 4) + info;
}

/** An IFF chunk of an AIFF file: its name, its size as given (the body's by default) and its body, padded to even
 * length. */
inline std::string aiffChunk(const std::string& id, const std::string& body, std::int64_t size = -1)
{
    return id + bigEndian(size >= 0 ? static_cast<std::uint64_t>(size) : body.size(), 4) + body +
           (body.size() % 2 != 0 ? std::string(1, '\0') : std::string());
}

/** A "COMM" chunk's body: channels, frames, bits and a whole sample rate (as an 80-bit extended number), then
    the compression type when one is given (AIFC). */
inline std::string aiffFormat(std::uint32_t channels, std::uint32_t frames, std::uint32_t bits, std::uint32_t rate,
                              const std::string& compression = {})
{
    int exponent = 31;
    while ((rate >> exponent) == 0)
        --exponent;
    const std::uint64_t mantissa = std::uint64_t{rate} << (63 - exponent);
    return bigEndian(channels, 2) + bigEndian(frames, 4) + bigEndian(bits, 2) +
           bigEndian(static_cast<std::uint64_t>(16383 + exponent), 2) + bigEndian(mantissa, 8) + compression;
}

/** An "SSND" chunk's body: the offset and block size fields, zero, then the samples. */
inline std::string aiffSamples(const std::string& samples)
{
    return std::string(8, '\0') + samples;
}

/** An AIFF (or AIFC) file of these chunks, its "FORM" size counting them (or as given). */
inline std::string aiffFileOf(const std::string& chunks, const std::string& type = "AIFF", std::int64_t formSize = -1)
{
    return "FORM" + bigEndian(formSize >= 0 ? static_cast<std::uint64_t>(formSize) : 4 + chunks.size(), 4) + type +
           chunks;
}

} // namespace RenderTestSupport
