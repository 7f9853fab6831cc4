/*
 * Hosts a patch without an audio device and acts as its parent. The constructor sets up the stream
 * info, voices, stream manager and buffers before the patch that is given pointers to them. Each
 * block binds the host buffers, lets the patch write to the work buffers and then has the stream
 * manager fold the streams. MIDI, automation and runs add to a shared allocation count, while
 * messages from the patch arrive through setData and requestParameterChange.
 */
#include "dsplib/patch/testing/Q7PatchBench.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/support/AllocationCounter.h"

namespace TestSupport {

using namespace Fenn::Q7M;

namespace {

// The main channels of the largest layout, then a pair for each further stream.
constexpr std::size_t hostChannels = 8 + 2 * (Q7StreamManager::numStreams - 1);

} // namespace

Q7PatchBench::Q7PatchBench(const Q7PatchBenchSettings& settings)
    : settings_(settings), voices_(std::make_unique<Q7VoiceManager>(settings.voiceBytes, settings.voices))
{
    stream_.setSampleRate(settings.sampleRate);
    stream_.blockSize = settings.blockSize;
    stream_.numInputs = 2;
    stream_.numOutputs = 2;
    // Comes after the fields above are set, since derived values are worked out from them.
    stream_.updateDerived();
    const auto frames = static_cast<std::size_t>(std::max(settings.blockSize, 1));
    work_.assign(Q7StreamManager::numRoles, std::vector<float>(frames, 0.0f));
    // The pointers stay valid because neither the outer vector nor its channels are resized after
    // this. The host buffers below follow the same rule.
    for (auto& channel : work_)
        workPointers_.push_back(channel.data());
    host_.assign(hostChannels, std::vector<float>(frames, 0.0f));
    for (auto& channel : host_)
        hostPointers_.push_back(channel.data());
    streams_.prepare(settings.blockSize, settings.layout);
    // Keys the patch may send from the audio thread are counted without growing the map there.
    messages_[kxFourCC("Q7so")] = 0;
    messages_[kxFourCC("play")] = 0;
    // Sets the limit of the log: setData appends only while there is spare capacity, so logging
    // does not allocate.
    parentLog_.reserve(4096);
    patch_ = std::make_unique<Q7Patch>(this, &stream_, &content_, voices_.get(), &streams_);
    patch_->setStreamInfo(&stream_);
}

// The message map and the log are declared after the patch and would be destroyed before it.
// Resetting here keeps them alive for anything the patch still reports while it is torn down.
Q7PatchBench::~Q7PatchBench()
{
    // The parts give their voices back to the pool while it still exists.
    patch_.reset();
}

// Type, attributes and inner are inserted as they stand, without escaping, so the caller must pass
// well-formed text. Attributes need no leading space.
std::string Q7PatchBench::partText(const std::string& type, const std::string& attributes, const std::string& inner)
{
    std::string text = "<Q7Part Type=\"" + type + "\"";
    if (!attributes.empty())
        text += " " + attributes;
    return text + ">" + inner + "</Q7Part>";
}

// Inserting only queues the part. Run a block before asking partDSP for it, as Q7InstrumentBench
// does.
bool Q7PatchBench::insertPart(std::int32_t position, const std::string& type, const std::string& attributes,
                              const std::string& inner)
{
    const std::string text = partText(type, attributes, inner);
    return patch_->insertPart(position, text.c_str(), static_cast<std::int32_t>(text.size()));
}

kxDSP* Q7PatchBench::partDSP(std::int32_t index)
{
    return patch_->getPartDSP(index);
}

// Takes the block size from the stream, where a test may have changed it, but the layout from the
// original settings. The buffers keep their constructed length, so a later block size must not be
// larger than the first.
void Q7PatchBench::prepare()
{
    streams_.prepare(stream_.blockSize, settings_.layout);
    patch_->setStreamInfo(&stream_);
}

bool Q7PatchBench::sendMidi(std::initializer_list<std::uint8_t> bytes)
{
    // The message is always eight bytes long: three given bytes are followed by five zeros, and
    // bytes beyond the eighth are dropped. It is built on the stack before the counter is armed.
    std::array<std::uint8_t, 8> message{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), message.size()), message.begin());
    AllocationCounter counter;
    const bool taken = patch_->midiEvent(message.data());
    audioAllocations_ += counter.allocations();
    return taken;
}

void Q7PatchBench::automate(std::int64_t index, float value)
{
    AllocationCounter counter;
    patch_->setParameter(index, value);
    audioAllocations_ += counter.allocations();
}

// The order matters: buffers are bound before the patch runs, and folding follows once its output
// is there. The frame count must not exceed the length the buffers were built with.
void Q7PatchBench::processBlock(std::int32_t frames)
{
    streams_.bindBuffers(hostPointers_.data(), hostPointers_.data(), frames, 0);
    patch_->process(nullptr, workPointers_.data(), frames, nullptr, 0);
    streams_.foldStreams(frames, 0);
}

// Three blocks of 512 frames give 1536 samples per channel. Channels are copied out of the host
// buffers after each block, because the next one reuses them.
Q7PatchRun Q7PatchBench::run(std::int32_t blocks, std::int32_t frames,
                             const std::function<void(std::int32_t block)>& perBlock)
{
    if (frames <= 0)
        frames = stream_.blockSize;
    Q7PatchRun result;
    // At least two channels are returned, even when the layout reports fewer.
    const std::int32_t channels = std::max(streams_.getChannels(), 2);
    result.outputs.assign(static_cast<std::size_t>(channels), {});
    for (auto& channel : result.outputs)
        channel.reserve(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(frames));
    for (std::int32_t b = 0; b < blocks; ++b)
    {
        {
            // The counter lives in its own scope, so perBlock and the block are measured but the
            // copying below is not.
            AllocationCounter counter;
            if (perBlock)
                perBlock(b);
            processBlock(frames);
            result.allocations += counter.allocations();
        }
        for (std::int32_t c = 0; c < channels; ++c)
            result.outputs[static_cast<std::size_t>(c)].insert(result.outputs[static_cast<std::size_t>(c)].end(),
                                                               host_[static_cast<std::size_t>(c)].begin(),
                                                               host_[static_cast<std::size_t>(c)].begin() + frames);
    }
    audioAllocations_ += result.allocations;
    return result;
}

// Answers false for every key. Only the first byte of the data is kept, so the log never refers to
// the sender's memory.
bool Q7PatchBench::setData(std::uint32_t key, const void* data, std::size_t size)
{
    // Once the log is full, further messages are still counted per key but no longer listed.
    if (parentLog_.size() < parentLog_.capacity())
        parentLog_.push_back({key, size, size > 0 && data ? *static_cast<const std::uint8_t*>(data) : std::uint8_t{0}});
    auto found = messages_.find(key);
    if (found != messages_.end())
        ++found->second;
    else
        messages_.emplace(key, 1);
    // A key not entered by the constructor allocates a map node on its first arrival. If that
    // happens during a measured block, it shows up in the count, so add such keys to the
    // constructor.
    return false;
}

// The request is counted but not carried out, so the parameter keeps its value.
void Q7PatchBench::requestParameterChange(kxDSP*, std::int64_t, float)
{
    ++parameterRequests_;
}

// Returns 0 both for an unknown key and for one entered in advance that has not arrived yet.
std::int32_t Q7PatchBench::parentMessages(std::uint32_t key) const
{
    const auto found = messages_.find(key);
    return found == messages_.end() ? 0 : found->second;
}

} // namespace TestSupport
