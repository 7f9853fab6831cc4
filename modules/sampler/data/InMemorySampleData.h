#pragma once

#include "modules/sampler/data/SampleMetaData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Znt {

class FileSystem;
class InMemorySampleData;
class ZntExpansion;

// Told when data it asked for has been decoded. Called on the sample-loader thread
// (or at once on the asking thread when there is no loader); a client that goes
// away first must cancel its requests (SampleLoaderThread::cancelRequests).
class SampleLoadClient
{
public:
    virtual ~SampleLoadClient() = default;

    /** The data of a request finished loading; success false when the file was missing or damaged. */
    virtual void sampleDataLoaded(const std::shared_ptr<InMemorySampleData>& data, int tag, bool success) = 0;
};

// The decoded audio of one sample, shared by reference count between every sampler
// voice and waveform display that uses it, and registered by its description in the
// process-wide InMemorySampleDataRegistry while it lives. The buffer holds channels ×
// (frames + 4) floats: each channel's frames followed by four silent frames, so
// interpolating readers may look past the last frame. The audio is decoded at once or
// by the sample-loader thread into a buffer that grows with the frames really decoded
// (a header may claim more than its file holds); the buffer is published and
// isLoaded() turns true (with release ordering) only once every frame is in place,
// so the audio thread tests it before it reads.
class InMemorySampleData
{
public:
    /** Where the data's audio stands. */
    enum class State : int
    {
        empty,   // nothing decoded yet
        loading, // being decoded
        loaded,  // every frame in place
        failed   // the file was missing, of another kind, damaged or cut off
    };

    ~InMemorySampleData();

    InMemorySampleData(const InMemorySampleData&) = delete;
    InMemorySampleData& operator=(const InMemorySampleData&) = delete;

    /**
     * The shared data of description. A live entry of the registry is shared as it
     * is (possibly still loading). Otherwise a new buffer is made and registered;
     * its audio is read from files at the description's audio-file path: at once
     * without a client; with a client, by the sample-loader thread when it runs
     * (client is told on that thread, tag passed back), else at once with client
     * told before this returns. Null when the description is missing or over the
     * limits of SampleMetaData.
     */
    static std::shared_ptr<InMemorySampleData> get(const std::shared_ptr<SampleMetaData>& description,
                                                   const FileSystem* files, int tag, SampleLoadClient* client);

    /**
     * The data of the sample file at path in files, loaded at once: ".wav", ".WAV",
     * ".flac", ".FLAC" and ".znts" files, each read by its content; any other
     * extension, or a file that gives no description, gives null. The description
     * is the registered one of the file's root path and path.
     */
    static std::shared_ptr<InMemorySampleData> loadFromFile(const FileSystem& files, const std::string& path);

    /** The same in an expansion's file system, the description naming the expansion. */
    static std::shared_ptr<InMemorySampleData> loadFromFile(ZntExpansion* expansion, const std::string& path);

    /**
     * Decodes the description's audio file from files into the buffer; a second
     * call after success does nothing. Two threads loading the same data take turns.
     * False when the file is missing, of another kind, has other channels than the
     * description, or ends before the description's frame count.
     */
    bool load(const FileSystem& files);

    /**
     * Switches a two-channel buffer between per-channel and interleaved layout
     * (frame i at 2i and 2i + 1, the padding after the last frame). Other channel
     * counts stay as they are. Not while another thread reads the buffer.
     */
    void setInterleaved(bool interleaved);
    bool isInterleaved() const noexcept { return interleaved; }

    /**
     * The channel's samples (channel × (frames + 4) floats into the buffer); null past
     * the last channel, and until the data is loaded.
     */
    float* getChannelData(int channel) noexcept;
    const float* getChannelData(int channel) const noexcept;

    std::int32_t getNumChannels() const noexcept { return numChannels; }
    std::int64_t getNumFrames() const noexcept { return numFrames; }
    /** Frames of silence after each channel. */
    static constexpr std::int64_t paddingFrames = 4;

    const std::shared_ptr<SampleMetaData>& getMetaData() const noexcept { return metaData; }
    State getState() const noexcept { return state.load(std::memory_order_acquire); }
    bool isLoaded() const noexcept { return getState() == State::loaded; }

private:
    explicit InMemorySampleData(std::shared_ptr<SampleMetaData> description);
    bool decode(const FileSystem& files);

    std::shared_ptr<SampleMetaData> metaData;
    std::int32_t numChannels = 0;
    std::int64_t numFrames = 0;
    std::unique_ptr<float[]> buffer;
    bool interleaved = false;
    std::atomic<State> state{State::empty};
    std::mutex loadMutex;
};

} // namespace Znt
