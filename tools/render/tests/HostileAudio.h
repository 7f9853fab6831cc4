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

/** The 42 bytes of a FLAC stream's marker and stream info alone, claiming frames at the rate (stereo, 16 bits). */
inline std::string flacHeaderClaiming(std::uint64_t frames, std::uint64_t rate)
{
    const std::uint64_t format = rate << 44 | std::uint64_t{2 - 1} << 41 | std::uint64_t{16 - 1} << 36 | frames;
    const std::string info = bigEndian(4096, 2) + bigEndian(4096, 2) + bigEndian(0, 3) + bigEndian(0, 3) +
                             bigEndian(format, 8) + std::string(16, '\0'); // no checksum
    return "fLaC" + bigEndian(0x80000000u | info.size(), 4) + info;
}

} // namespace RenderTestSupport
