#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/patch/files/Q7File.h"

namespace Fenn::Q7M {

/**
    Writes a WAVE file: the 36-byte header at open, one "data" chunk, an optional
    "acid" chunk, and the RIFF size at close. Little-endian throughout. Runs on a
    non-audio thread; one writer per file.
*/
class WavWriter
{
public:
    WavWriter() noexcept = default;
    /** Closes an open file as close does. */
    ~WavWriter();

    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /** Opens path through openFile and writes the header (format 3 for 32 bits, else 1);
        without a file the writer stays closed. */
    void open(const char* path, std::int32_t sampleRate, std::int32_t bits, std::int32_t channels);

    bool isOpen() const noexcept { return file != nullptr; }

    /** A "data" chunk of count 16-bit values as they are in memory. */
    bool writeData16(const std::int16_t* values, std::int32_t count);
    /** A "data" chunk of count floats as dithered packed 24-bit values (padded to even). */
    bool writeData24(const float* values, std::int32_t count);
    /** A "data" chunk of count packed 24-bit values as they are (padded to even); true
        once the chunk header was written. */
    bool writeData24Raw(const std::uint8_t* bytes, std::int32_t count);
    /** A "data" chunk of count 32-bit values as they are. */
    bool writeData32(const void* values, std::int32_t count);
    /** The "acid" chunk: a loop of 4/4 at tempo beats per minute. */
    bool writeAcidChunk(float tempo);

    /** Writes the RIFF size (the length less 8) and closes the file. */
    void close();

private:
    /** The "data" chunk header for byteCount bytes; false past 4 GiB or on a failed write. */
    bool writeDataHeader(std::int64_t byteCount);
    bool writePad(std::int64_t byteCount);

    std::unique_ptr<Q7File> file;
};

} // namespace Fenn::Q7M
