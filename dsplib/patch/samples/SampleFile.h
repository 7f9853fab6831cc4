#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/patch/samples/ChunkParser.h"

namespace Fenn::Q7M {

class Sample;

/**
    Fills a Sample from a WAVE (RIFF, RF64), Wave64, AIFF, AIFC or CAF file: the format,
    the frames (16-bit kept, 8-bit widened, 24- and 64-bit made floats), the loop, root
    key, fine tune, tempo and slices of the "smpl", "acid", "INST", "MARK", "basc",
    "trns" and CAF "inst" and "mark" chunks, and the library's "Kxvd" items.

    Every field is read only when it lies inside its chunk. Lives on the loading
    thread's stack for one read.
*/
class SampleFile : public ChunkParser
{
public:
    SampleFile() noexcept = default;
    ~SampleFile() override;

    /**
        Reads length bytes of file (see ChunkParser::parse) into sample; allowFloat
        admits 32- and 64-bit data, maxSeconds above 0 shortens a longer sample. True
        when the sample holds data; the message then may hold a warning ("Invalid loop
        end", "Invalid loop length"). A false result with an empty message means the
        file is no sample file.
    */
    bool read(Sample* sample, Q7File* file, std::int32_t wholeFileMiB, std::int64_t length, bool allowFloat,
              float maxSeconds);

protected:
    bool onChunk(std::uint32_t containerType, std::uint32_t chunkId, std::int32_t chunkLength,
                 std::int32_t dataOffset) override;

    /** Reads chunkLength bytes of sample data at the current offset. */
    virtual bool readData(std::int32_t chunkLength);

    Sample* sample = nullptr;
    std::uint32_t containerType = 0;

private:
    bool readFormat(const std::uint8_t* c, std::int32_t n);
    bool readCommon(std::uint32_t container, const std::uint8_t* c, std::int32_t n);
    bool readCafDescription(const std::uint8_t* c, std::int32_t n);
    void readSampler(const std::uint8_t* c, std::int32_t n);
    void readAcid(const std::uint8_t* c, std::int32_t n);
    void readInstrument(const std::uint8_t* c, std::int32_t n);
    void readAppleLoop(const std::uint8_t* c, std::int32_t n);
    void readTransients(const std::uint8_t* c, std::int32_t n);
    void readCafInstrument(const std::uint8_t* c, std::int32_t n);
    void readCafMarkers(const std::uint8_t* c, std::int32_t n);
    void readLibraryItems(const std::uint8_t* c, std::int32_t n);
    /** The sustain loop from the kept "MARK" chunk and the "INST" marker numbers. */
    void applyMarkers();
    /** Checks a rate read from the file; false (with a message) for one no sample has. */
    bool acceptRate(double rate);

    std::unique_ptr<std::uint8_t[]> markChunk;
    std::int32_t markBytes = 0;
    std::int16_t sustainBegin = 0;
    std::int16_t sustainEnd = 0;
    float beats = 0.0f;
    bool allowFloat = false;
    float maxSeconds = 0.0f;
    bool dataRead = false;
};

/**
    Reads only where the sample data lie (offset, length, byte order), for a reader
    that fetches a part of them itself.
*/
class SampleFileReadDataLater : public SampleFile
{
public:
    std::int32_t dataOffset = 0;
    std::int32_t dataLength = 0;
    /** For 24-bit data: the data are big-endian; otherwise: words need reversing. */
    bool dataSwap = false;
    /** Whether a data chunk was found. */
    bool hasDataChunk = false;

protected:
    bool readData(std::int32_t chunkLength) override;
};

} // namespace Fenn::Q7M
