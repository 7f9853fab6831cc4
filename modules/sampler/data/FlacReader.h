#pragma once

#include "modules/sampler/data/SampleFileReader.h"

#include <vector>

namespace Znt {

// A FLAC reader over libFLAC's stream decoder, fed through a file-system handle so
// that samples inside the data archive decode like files on disk. The constructor
// decodes the metadata; readFrames decodes audio frames on demand and converts them
// to floats of full scale 1 (the stream's bits per sample decide the scale). A
// stream without a total sample count, with more channels or values than
// SampleMetaData allows, or that ends before the count it announced, is damage.
class FlacReader final : public SampleFileReader
{
public:
    /** Opens the file at path inside files, which must outlive the reader. */
    FlacReader(const FileSystem& files, const std::string& path);

    ~FlacReader() override;

    FlacReader(const FlacReader&) = delete;
    FlacReader& operator=(const FlacReader&) = delete;

    bool isOpen() const override { return decoder != nullptr && !failed; }
    std::int32_t getNumChannels() const override { return numChannels; }
    std::int32_t getBitsPerSample() const override { return bitsPerSample; }
    double getSampleRate() const override { return sampleRate; }
    std::int64_t getNumFrames() const override { return totalFrames; }
    long readFrames(float* buffer, int frames) override;
    bool hasFailed() const override { return failed; }

    // The decoder's callbacks reach the reader through these (libFLAC calls plain functions).
    struct Callbacks;

private:
    void close();

    std::unique_ptr<FileSystem::Handle> handle;
    std::int64_t fileSize = 0;
    void* decoder = nullptr; // FLAC__StreamDecoder
    std::int32_t numChannels = 0;
    std::int32_t bitsPerSample = 0;
    double sampleRate = 0.0;
    std::int64_t totalFrames = 0;
    std::int64_t framesDelivered = 0;
    bool haveStreamInfo = false;
    bool failed = false;
    bool ended = false;
    // Decoded frames not yet handed out, interleaved, from readPosition on.
    std::vector<float> pending;
    std::size_t readPosition = 0;
};

} // namespace Znt
