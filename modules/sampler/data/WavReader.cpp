/*
 * Opens a WAV file through a FileSystem handle, locates its format and audio, and hands the audio
 * out as interleaved floats. Both constructors end in walkChunks, which fills the format fields,
 * the root note and the data range, then leaves the handle at the first audio byte or drops it.
 * From then on a null handle means "not open", and readFrames and getNumFrames test it first.
 * readFrames moves the handle forward and counts framesLeft down, so successive calls continue
 * where the last one stopped.
 */
#include "modules/sampler/data/WavReader.h"

#include "modules/sampler/data/SampleMetaData.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace Znt {

namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of the
// pointer matters. Each byte is widened to unsigned before its shift, which keeps a top byte of
// 0x80 or more out of the sign bit of an int.
std::uint32_t readLe32(const unsigned char* bytes)
{
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

std::uint16_t readLe16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;

// Handles seek with 32-bit offsets: a file this reader accepts is well below that.
constexpr std::int64_t maxWavFileSize = 0x7FFFFFFF;

} // namespace

// Splits the path into a folder, opened as a file system, and a name inside it. A bare "a.wav" has
// an empty parent path, so "." stands in for it. The file system is kept in ownedFiles, declared
// before handle so that it is destroyed after it.
WavReader::WavReader(const std::string& path)
{
    const std::filesystem::path file(path);
    ownedFiles = FileSystem::open(file.parent_path().empty() ? std::string(".") : file.parent_path().string(), false);
    if (ownedFiles == nullptr)
        return;
    handle = ownedFiles->openFile(file.filename().string(), FileSystem::modeRead | FileSystem::modeBinary);
    walkChunks();
}

WavReader::WavReader(const FileSystem& files, const std::string& path)
{
    handle = files.openFile(path, FileSystem::modeRead | FileSystem::modeBinary);
    walkChunks();
}

WavReader::~WavReader() = default;

std::int64_t WavReader::getNumFrames() const
{
    // The format fields may be set even though the file was rejected later, so the handle decides.
    // The test for fewer than 8 bits keeps the divisor below from being zero.
    if (handle == nullptr || numChannels <= 0 || bitsPerSample < 8)
        return 0;
    return dataSize / numChannels / (bitsPerSample / 8);
}

// Collects what the chunks say first and judges it after the loop, because "data" may come before
// "fmt ". The handle survives only if usable is set at the very end; each early break or failed
// check falls through to the reset.
void WavReader::walkChunks()
{
    if (handle == nullptr)
        return;
    bool usable = false;
    if (handle->seek(0, SEEK_END))
    {
        const std::int64_t fileSize = handle->tell();
        unsigned char header[12];
        handle->rewind();
        // The length stored in the RIFF header (bytes 4 to 7) is not consulted; the bounds below
        // come from the real file size.
        if (fileSize >= 12 && fileSize <= maxWavFileSize && handle->read(header, 1, 12) == 12 &&
            std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0)
        {
            bool haveFormat = false;
            bool haveData = false;
            std::int64_t position = 12;
            while (position + 8 <= fileSize)
            {
                unsigned char chunk[8];
                // position is below fileSize, which is at most maxWavFileSize, so the cast to 32
                // bits keeps its value.
                if (!handle->seek(static_cast<std::int32_t>(position), SEEK_SET) || handle->read(chunk, 1, 8) != 8)
                    break;
                const std::uint32_t size = readLe32(chunk + 4);
                const std::int64_t body = position + 8;
                const std::int64_t available = fileSize - body;
                if (std::memcmp(chunk, "data", 4) == 0)
                {
                    // A data chunk longer than the file is a cut-off file, not a short sample.
                    if (size > available)
                    {
                        failed = true;
                        break;
                    }
                    dataOffset = body;
                    dataSize = size;
                    haveData = true;
                }
                else if (std::memcmp(chunk, "fmt ", 4) == 0)
                {
                    if (size > available || !readFormat(size))
                        break;
                    haveFormat = true;
                }
                else if (std::memcmp(chunk, "smpl", 4) == 0 && size >= 16 && size <= available)
                {
                    unsigned char smpl[16];
                    if (handle->read(smpl, 1, 16) == 16)
                    {
                        // Bytes 12 to 15 of "smpl" hold the MIDI unity note. A value above 127 is
                        // no MIDI note and leaves rootNote at -1.
                        const std::uint32_t unityNote = readLe32(smpl + 12);
                        if (unityNote <= 127)
                            rootNote = static_cast<std::int32_t>(unityNote);
                    }
                }
                // "cue " and every other chunk are passed over by their size (padded to even).
                position = body + size + (size & 1u);
            }
            if (haveFormat && haveData && !failed)
            {
                const std::int64_t bytesPerFrame = std::int64_t{numChannels} * (bitsPerSample / 8);
                // Drops a partial frame at the end: 16-bit stereo has 4 bytes per frame, so 4003
                // data bytes become 4000, or 1000 frames. The divisor is not zero, since
                // readFormat accepts at least one channel and 8 bits.
                dataSize -= dataSize % bytesPerFrame;
                const std::int64_t frames = dataSize / bytesPerFrame;
                if (frames * numChannels <= SampleMetaData::maxSampleValues &&
                    handle->seek(static_cast<std::int32_t>(dataOffset), SEEK_SET))
                {
                    framesLeft = frames;
                    usable = true;
                }
            }
        }
    }
    if (!usable)
        handle.reset();
}

// Works on local copies and stores the fields after the last check, so a refused chunk leaves them
// untouched. It expects the handle just behind the chunk's 8-byte header.
bool WavReader::readFormat(std::uint32_t size)
{
    if (size < 16)
        return false;
    unsigned char format[40] = {};
    const std::size_t wanted = size < sizeof(format) ? size : sizeof(format);
    if (handle->read(format, 1, wanted) != wanted)
        return false;
    std::uint16_t tag = readLe16(format);
    const std::uint16_t channels = readLe16(format + 2);
    const std::uint32_t rate = readLe32(format + 4);
    const std::uint16_t bits = readLe16(format + 14);
    // The extensible form names its real format in the first two bytes of its sub-format GUID.
    if (tag == formatExtensible && wanted >= 26)
        tag = readLe16(format + 24);
    const bool pcm = tag == formatPcm && (bits == 8 || bits == 16 || bits == 24);
    const bool floats = tag == formatFloat && bits == 32;
    if (!(pcm || floats) || channels == 0 || channels > SampleMetaData::maxChannels || rate == 0)
        return false;
    numChannels = channels;
    bitsPerSample = bits;
    sampleRate = rate;
    isFloat = floats;
    return true;
}

// Reads the raw samples into the front of the caller's buffer and widens them there, so no second
// buffer is needed. The buffer must have room for frames times numChannels floats.
long WavReader::readFrames(float* buffer, int frames)
{
    if (handle == nullptr || buffer == nullptr || frames <= 0 || failed)
        return 0;
    const std::int64_t wanted = frames < framesLeft ? frames : framesLeft;
    if (wanted == 0)
        return 0;
    const std::size_t bytesPerSample = static_cast<std::size_t>(bitsPerSample / 8);
    const std::size_t bytesPerFrame = bytesPerSample * static_cast<std::size_t>(numChannels);
    const std::size_t read = handle->read(buffer, bytesPerFrame, static_cast<std::size_t>(wanted));
    // A short read marks the reader as failed, yet the frames that did arrive are still converted
    // and returned; the next call then returns 0.
    if (read < static_cast<std::size_t>(wanted))
        failed = true;
    framesLeft -= static_cast<std::int64_t>(read);
    if (isFloat)
        return static_cast<long>(read);

    // The raw samples are at most four bytes wide, so converting from the last one
    // down never overwrites a raw sample that is still to be read.
    auto* bytes = reinterpret_cast<unsigned char*>(buffer);
    const std::size_t count = read * static_cast<std::size_t>(numChannels);
    for (std::size_t i = count; i-- > 0;)
    {
        const unsigned char* raw = bytes + i * bytesPerSample;
        float value = 0.0f;
        switch (bytesPerSample)
        {
        case 1: value = (static_cast<float>(raw[0]) - 128.0f) * (1.0f / 128.0f); break;
        case 2: value = static_cast<float>(static_cast<std::int16_t>(readLe16(raw))) * (1.0f / 32768.0f); break;
        default:
        {
            // Extends the sign of 24 bits by hand: the bytes FF FF FF give 16777215, and
            // subtracting 16777216 makes that -1.
            std::int32_t sample = raw[0] | (raw[1] << 8) | (raw[2] << 16);
            if (sample & 0x800000)
                sample -= 0x1000000;
            value = static_cast<float>(sample) * (1.0f / 8388608.0f);
            break;
        }
        }
        std::memcpy(bytes + i * sizeof(float), &value, sizeof(float));
    }
    return static_cast<long>(read);
}

} // namespace Znt
