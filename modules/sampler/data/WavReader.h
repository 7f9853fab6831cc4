#pragma once

#include "modules/sampler/data/SampleFileReader.h"

namespace Znt {

// A RIFF/WAVE reader. The constructor walks the file's chunks ("fmt ", "data",
// "smpl", "cue " and any other, each skipped by its size) and, when the file is
// RIFF/WAVE with a usable "fmt " and a "data" chunk, stays open at the first sample
// of the data. Samples are 8-bit unsigned, 16- or 24-bit signed PCM (converted to
// floats of full scale 1) or 32-bit floats (taken as stored). Every size read from
// the file is checked against the file's length before it is used: a "data" chunk
// that runs past the end of the file is damage, and the reader does not open.
class WavReader final : public SampleFileReader
{
public:
    /** Opens the file at path on disk. */
    explicit WavReader(const std::string& path);

    /** Opens the file at path inside files, which must outlive the reader. */
    WavReader(const FileSystem& files, const std::string& path);

    ~WavReader() override;

    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    bool isOpen() const override { return handle != nullptr; }
    std::int32_t getNumChannels() const override { return numChannels; }
    std::int32_t getBitsPerSample() const override { return bitsPerSample; }
    double getSampleRate() const override { return sampleRate; }
    /** Data-chunk size / channels / (bits per sample / 8); 0 without a file. */
    std::int64_t getNumFrames() const override;
    std::int32_t getRootNote() const override { return rootNote; }
    long readFrames(float* buffer, int frames) override;
    bool hasFailed() const override { return failed; }

private:
    void walkChunks();
    bool readFormat(std::uint32_t size);

    std::unique_ptr<FileSystem> ownedFiles;
    std::unique_ptr<FileSystem::Handle> handle;
    std::int32_t numChannels = 0;
    std::int32_t bitsPerSample = 0;
    double sampleRate = 0.0;
    bool isFloat = false;
    std::int32_t rootNote = -1;
    std::int64_t dataOffset = 0;
    std::int64_t dataSize = 0;
    std::int64_t framesLeft = 0;
    bool failed = false;
};

} // namespace Znt
