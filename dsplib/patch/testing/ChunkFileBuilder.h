#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Fenn::Q7M::Testing {

// Numbers as the bytes of a file.
std::string le16(std::uint32_t v);
std::string le32(std::uint32_t v);
std::string le64(std::uint64_t v);
std::string be16(std::uint32_t v);
std::string be32(std::uint32_t v);
std::string be64(std::uint64_t v);
std::string leFloat(float v);
std::string beFloat(float v);
std::string beDouble(double v);
/** The 80-bit extended number of an AIFF "COMM" chunk for a whole rate. */
std::string aiffRate(std::uint32_t rate);

/** A "fmt " body: tag, channels, rate, bits (block alignment channels x bits / 8 unless given). */
std::string wavFormat(int tag, int channels, std::uint32_t rate, int bits, int blockAlign = -1);
/** 16-bit samples, little-endian. */
std::string pcm16(const std::vector<std::int16_t>& values);

/**
    Builds chunk files for tests: a container (RIFF, FORM, CAF or Wave64) and its chunks,
    each padded as its container pads, the container sizes filled in.
*/
class ChunkFileBuilder
{
public:
    static ChunkFileBuilder riff(const char* form = "WAVE");
    static ChunkFileBuilder form(const char* type = "AIFF");
    static ChunkFileBuilder caf();
    static ChunkFileBuilder wave64();

    /** Appends a chunk with body. */
    ChunkFileBuilder& chunk(const char* id, const std::string& body);
    /** Appends bytes as they are (a damaged tail, a chunk with a lying size). */
    ChunkFileBuilder& raw(const std::string& bytes);

    /** The whole file. */
    std::string bytes() const;

private:
    enum class Kind
    {
        Riff,
        Form,
        Caf,
        Wave64
    };
    ChunkFileBuilder(Kind kind_, std::string type_) : kind(kind_), type(std::move(type_)) {}

    Kind kind;
    std::string type;
    std::string body;
};

/** A mono 16-bit WAVE file of values at rate, with further chunks behind the data. */
std::string wav16(const std::vector<std::int16_t>& values, std::uint32_t rate = 44100, int channels = 1);

} // namespace Fenn::Q7M::Testing
