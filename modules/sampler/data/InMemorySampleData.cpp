/*
 * Turns a sample description into decoded audio that its users share. Both loadFromFile overloads
 * obtain a description and hand it to get, which finds or creates the one data object for it in
 * the registry, then runs load on the calling thread or queues it for the loader thread. load
 * serialises decoders with loadMutex and publishes the result through the atomic state; decode
 * fills a local buffer and hands it over only when complete. The frame and channel counts fixed at
 * construction set the buffer's layout, which setInterleaved and getChannelData rely on.
 */
#include "modules/sampler/data/InMemorySampleData.h"

#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/filesystem/FileSystem.h"
#include "modules/sampler/data/InMemorySampleDataRegistry.h"
#include "modules/sampler/data/SampleFileReader.h"
#include "modules/sampler/data/SampleMetaDataRegistry.h"
#include "modules/sampler/loader/SampleLoaderThread.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace Znt {

namespace {

bool isSampleFileExtension(std::string_view extension)
{
    // The match is exact, so a mixed-case ".Wav" is refused.
    constexpr std::array<std::string_view, 5> accepted = {".wav", ".WAV", ".flac", ".FLAC", ".znts"};
    return std::find(accepted.begin(), accepted.end(), extension) != accepted.end();
}

bool withinLimits(const SampleMetaData& description)
{
    // Dividing the limit avoids overflow from multiplying channels by a huge frame count, and the
    // test for a positive channel count must come first to rule out division by zero. Stereo may
    // have up to 2^28 / 2 = 134217728 frames.
    const std::int32_t channels = description.getNumChannels();
    return channels > 0 && channels <= SampleMetaData::maxChannels && description.getNumFrames() > 0 &&
           description.getNumFrames() <= SampleMetaData::maxSampleValues / channels;
}

} // namespace

// The counts are read through metaData because description has been moved from; this works because
// metaData is declared first. They are copies, so later changes to the description don't alter the
// buffer's geometry.
InMemorySampleData::InMemorySampleData(std::shared_ptr<SampleMetaData> description)
    : metaData(std::move(description)), numChannels(metaData->getNumChannels()), numFrames(metaData->getNumFrames())
{
}

InMemorySampleData::~InMemorySampleData()
{
    // The registry may already be gone at teardown, so it must not be created anew here. metaData
    // is still held at this point, so the address used as the key cannot yet belong to another
    // description.
    if (auto* registry = InMemorySampleDataRegistry::getInstanceIfExists())
        registry->forgetExpired(metaData.get());
}

std::shared_ptr<InMemorySampleData> InMemorySampleData::get(const std::shared_ptr<SampleMetaData>& description,
                                                            const FileSystem* files, int tag, SampleLoadClient* client)
{
    if (description == nullptr || !withinLimits(*description))
        return nullptr;
    bool created = false;
    auto data = InMemorySampleDataRegistry::getInstance()->findOrCreate(
        description.get(),
        [&description] { return std::shared_ptr<InMemorySampleData>(new InMemorySampleData(description)); }, created);
    if (data == nullptr || files == nullptr)
        return data;
    // The outcome of load is not returned on this path: after a failed decode the caller still
    // gets the object, and isLoaded() tells the difference.
    if (client == nullptr)
    {
        // Shared data that another thread is still decoding is waited for, not handed out half done.
        data->load(*files);
        return data;
    }
    // A client is told about every request, also one for data that is shared already:
    // the loader takes requests in order, so by then the first load has run.
    auto* loader = SampleLoaderThread::getInstanceIfExists();
    // When there is no loader or it declines the request, control falls through to decoding on
    // this thread.
    if (loader != nullptr && loader->enqueue({data, files->getRootPath(), client, tag}))
        return data;
    const bool success = data->load(*files);
    client->sampleDataLoaded(data, tag, success);
    return data;
}

std::shared_ptr<InMemorySampleData> InMemorySampleData::loadFromFile(const FileSystem& files, const std::string& path)
{
    if (!isSampleFileExtension(FileSystem::pathExtension(path)))
        return nullptr;
    // The registry key is the root path, a slash and the path: root "/a" and path "b.wav" give
    // "/a/b.wav".
    std::string name = files.getRootPath();
    name += '/';
    name += path;
    auto description = SampleMetaDataRegistry::getInstance()->obtain(name, &files, path);
    return get(description, &files, 0, nullptr);
}

std::shared_ptr<InMemorySampleData> InMemorySampleData::loadFromFile(ZntExpansion* expansion, const std::string& path)
{
    if (expansion == nullptr || expansion->getFileSystem() == nullptr ||
        !isSampleFileExtension(FileSystem::pathExtension(path)))
        return nullptr;
    const FileSystem& files = *expansion->getFileSystem();
    const std::string resolved = expansion->resolvePath(path);
    const std::string name = expansion->getPath() + ":" + resolved;
    auto* registry = SampleMetaDataRegistry::getInstance();
    auto description = registry->obtain(name, &files, resolved);
    // Only a description without an expansion name is labelled. The setter raises the changed
    // flag, so it is cleared again to keep this labelling from counting as an edit.
    if (description != nullptr && description->getExpansionName().empty())
    {
        description->setExpansionName(expansion->getName());
        description->clearChanged();
    }
    return get(description, &files, 0, nullptr);
}

bool InMemorySampleData::load(const FileSystem& files)
{
    std::lock_guard lock(loadMutex);
    // Checked under the lock, so a thread that waited for another's successful decode returns
    // here. A failed state is not final: the next call decodes again.
    const State current = state.load(std::memory_order_acquire);
    if (current == State::loaded)
        return true;
    state.store(State::loading, std::memory_order_relaxed);
    const bool success = decode(files);
    // The release store pairs with the acquire load in getState(): a thread that sees loaded also
    // sees the buffer pointer and its samples.
    state.store(success ? State::loaded : State::failed, std::memory_order_release);
    return success;
}

namespace {

// The buffer a decode fills: channels × (capacity + padding) floats, zeroed, laid out
// as the finished data will be (per channel, or interleaved for stereo).
struct DecodeBuffer
{
    std::unique_ptr<float[]> values;
    std::int64_t capacity = 0;
    std::int32_t channels = 0;
    bool interleaved = false;

    std::size_t indexOf(std::int64_t frame, std::int32_t channel) const noexcept
    {
        // With capacity 100, frame 5 of channel 1 is at 1 × 104 + 5 = 109 per channel, or at 5 × 2
        // + 1 = 11 interleaved. The interleaved formula holds for two channels only.
        const std::int64_t index =
            interleaved ? frame * 2 + channel : channel * (capacity + InMemorySampleData::paddingFrames) + frame;
        return static_cast<std::size_t>(index);
    }

    /** Grows to newCapacity frames, keeping the first kept frames. */
    void grow(std::int64_t newCapacity, std::int64_t kept)
    {
        // The per-channel stride depends on the capacity, so frames are copied by index rather
        // than as one block. The trailing parentheses on the new array zero it, which makes the
        // padding silent.
        DecodeBuffer larger{nullptr, newCapacity, channels, interleaved};
        larger.values.reset(
            new float[static_cast<std::size_t>(channels * (newCapacity + InMemorySampleData::paddingFrames))]());
        for (std::int64_t i = 0; i < kept; ++i)
            for (std::int32_t c = 0; c < channels; ++c)
                larger.values[larger.indexOf(i, c)] = values[indexOf(i, c)];
        *this = std::move(larger);
    }
};

// Frames a decode starts with before it has seen how much audio the file holds.
constexpr std::int64_t firstCapacityFrames = std::int64_t{1} << 16;

} // namespace

bool InMemorySampleData::decode(const FileSystem& files)
{
    const auto reader = SampleFileReader::open(files, metaData->getAudioFilePath());
    // A file longer than described is accepted, and only the first numFrames frames are decoded.
    if (reader == nullptr || reader->getNumChannels() != numChannels || reader->getNumFrames() < numFrames)
        return false;
    // The buffer grows with the audio actually decoded (doubling up to the described
    // length): a header that claims more frames than its file holds costs no more
    // than the audio that is there, and a cut-off stream frees what it took.
    DecodeBuffer decoded{nullptr, 0, numChannels, interleaved && numChannels == 2};
    constexpr int blockFrames = 4096;
    try
    {
        std::vector<float> block(static_cast<std::size_t>(blockFrames) * static_cast<std::size_t>(numChannels));
        std::int64_t done = 0;
        while (done < numFrames)
        {
            const int wanted = static_cast<int>(std::min<std::int64_t>(blockFrames, numFrames - done));
            const long got = reader->readFrames(block.data(), wanted);
            // Running out of audio before numFrames is a failure; no partial result is kept.
            if (got <= 0 || reader->hasFailed())
                return false;
            if (done + got > decoded.capacity)
            {
                // For 100000 frames the capacity goes from 0 to 65536, then to min(100000, 131072)
                // = 100000. The cap makes the final capacity exactly numFrames, so the finished
                // stride equals the numFrames + paddingFrames used elsewhere.
                const std::int64_t doubled = std::max({done + got, firstCapacityFrames, 2 * decoded.capacity});
                decoded.grow(std::min(numFrames, doubled), done);
            }
            for (long i = 0; i < got; ++i)
                for (std::int32_t c = 0; c < numChannels; ++c)
                    decoded.values[decoded.indexOf(done + i, c)] = block[static_cast<std::size_t>(i * numChannels + c)];
            done += got;
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    buffer = std::move(decoded.values);
    return true;
}

void InMemorySampleData::setInterleaved(bool wanted)
{
    if (wanted == interleaved)
        return;
    // Set even when there is no buffer yet, because decode reads the flag to choose its layout.
    interleaved = wanted;
    if (numChannels != 2 || buffer == nullptr)
        return;
    const std::size_t stride = static_cast<std::size_t>(numFrames + paddingFrames);
    const std::vector<float> copy(buffer.get(), buffer.get() + 2 * stride);
    // The padding moves with the layout. With 3 frames the stride is 7: channel 1 sits at 7 to 9
    // per channel, but those places are padding once interleaved, so old values must not remain.
    std::fill(buffer.get(), buffer.get() + 2 * stride, 0.0f);
    const std::size_t frames = static_cast<std::size_t>(numFrames);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < 2; ++c)
        {
            if (wanted)
                buffer[i * 2 + c] = copy[c * stride + i];
            else
                buffer[c * stride + i] = copy[i * 2 + c];
        }
}

float* InMemorySampleData::getChannelData(int channel) noexcept
{
    // The loaded test comes before the buffer is touched, since its acquire load makes the pointer
    // safe to read.
    if (channel < 0 || channel >= numChannels || !isLoaded())
        return nullptr;
    return buffer.get() + static_cast<std::size_t>(channel) * static_cast<std::size_t>(numFrames + paddingFrames);
}

const float* InMemorySampleData::getChannelData(int channel) const noexcept
{
    return const_cast<InMemorySampleData*>(this)->getChannelData(channel);
}

} // namespace Znt
