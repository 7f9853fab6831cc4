#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7StreamManager.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"

namespace TestSupport {

/** The stream and services a patch bench builds. */
struct Q7PatchBenchSettings
{
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 512;
    std::int32_t layout = 2;      ///< the stream manager's main output layout
    std::int32_t voices = 16;     ///< records of the voice pool
    std::size_t voiceBytes = 256; ///< bytes of one voice record
};

/** A block the patch (or a part through it) offered the bench as its parent. */
struct Q7ParentMessage
{
    std::uint32_t key;
    std::size_t size;
    std::uint8_t firstByte; ///< 0 for an empty block
};

/** What a run of blocks produced. */
struct Q7PatchRun
{
    std::vector<std::vector<float>> outputs; ///< the host's main channels, block after block
    std::size_t allocations = 0;             ///< allocations inside the armed blocks
};

/**
    A stand-alone host for a patch, as the library's hosts build one: it owns the stream
    info, the content manager, the voice pool and the stream manager, builds the patch
    with them and is the patch's parent. Parts are inserted by type name (types the test
    registered), raw MIDI goes in through midiEvent, and blocks run through the stream
    manager with the allocation counter armed around everything the audio thread does.

        Q7PatchBench bench;
        bench.insertPart(0, "PatchTestSource");
        bench.sendMidi({0x90, 60, 100});
        auto run = bench.run(4);
        EXPECT_EQ(run.allocations, 0u);

    Blocks adopt pending part lists; idle() is the editing thread's housekeeping.
*/
class Q7PatchBench : public Fenn::Q7M::kxDSP_Parent
{
public:
    explicit Q7PatchBench(const Q7PatchBenchSettings& settings = Q7PatchBenchSettings());
    ~Q7PatchBench() override;

    Q7PatchBench(const Q7PatchBench&) = delete;
    Q7PatchBench& operator=(const Q7PatchBench&) = delete;

    Fenn::Q7M::Q7Patch& patch() { return *patch_; }
    Fenn::Q7M::kxStreamInfo& stream() { return stream_; }
    Fenn::Q7M::Q7StreamManager& streams() { return streams_; }
    Fenn::Q7M::Q7VoiceManager& voices() { return *voices_; }
    Fenn::Q7M::Q7ContentManager& content() { return content_; }
    const Q7PatchBenchSettings& settings() const { return settings_; }

    /** A "Q7Part" document of a type, with optional attributes text and inner elements. */
    static std::string partText(const std::string& type, const std::string& attributes = "",
                                const std::string& inner = "");

    /** Inserts a part of a registered type at position; answers the patch's answer. */
    bool insertPart(std::int32_t position, const std::string& type, const std::string& attributes = "",
                    const std::string& inner = "");

    /** The DSP of part index as T (the test knows the type); fails the test when absent. */
    template <class T>
    T& part(std::int32_t index)
    {
        return *static_cast<T*>(partDSP(index));
    }
    Fenn::Q7M::kxDSP* partDSP(std::int32_t index);

    /** setStreamInfo again, as a host does after a change; prepares the stream manager first. */
    void prepare();

    /** Raw MIDI into the patch (padded to six bytes), counted by the allocation counter. */
    bool sendMidi(std::initializer_list<std::uint8_t> bytes);

    /** Sets a patch parameter as automation does, counted by the allocation counter. */
    void automate(std::int64_t index, float value);

    /**
        Runs blocks of frames (0: the stream's block size). perBlock, when given, runs
        inside the armed region before each block (MIDI, automation).
    */
    Q7PatchRun run(std::int32_t blocks, std::int32_t frames = 0,
                   const std::function<void(std::int32_t block)>& perBlock = {});

    /** One block; the work buffers keep what the patch left in them. */
    void processBlock(std::int32_t frames);

    /** The patch's work buffers (its outputs in normal mode) and the host's channels. */
    float** workBuffers() { return workPointers_.data(); }
    float** hostBuffers() { return hostPointers_.data(); }

    /** Allocations counted inside sendMidi, automate and the blocks so far. */
    std::size_t audioAllocations() const { return audioAllocations_; }

    /** The patch's idle, as a host's timer calls it. */
    void idle() { patch_->idle(); }

    // --- The bench as the patch's parent.
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void requestParameterChange(Fenn::Q7M::kxDSP* child, std::int64_t index, float value) override;
    /** How often the patch told its parent about a key (setData) and asked for a change. */
    std::int32_t parentMessages(std::uint32_t key) const;
    /** Every block offered so far, in order (the first few thousand; kept without
        allocating on the audio thread). */
    const std::vector<Q7ParentMessage>& parentLog() const { return parentLog_; }
    std::int32_t parameterRequests() const { return parameterRequests_; }

private:
    Q7PatchBenchSettings settings_;
    Fenn::Q7M::kxStreamInfo stream_;
    Fenn::Q7M::Q7ContentManager content_;
    std::unique_ptr<Fenn::Q7M::Q7VoiceManager> voices_;
    Fenn::Q7M::Q7StreamManager streams_;
    std::unique_ptr<Fenn::Q7M::Q7Patch> patch_;
    std::vector<std::vector<float>> work_;
    std::vector<float*> workPointers_;
    std::vector<std::vector<float>> host_;
    std::vector<float*> hostPointers_;
    std::size_t audioAllocations_ = 0;
    std::map<std::uint32_t, std::int32_t> messages_;
    std::vector<Q7ParentMessage> parentLog_;
    std::int32_t parameterRequests_ = 0;
};

} // namespace TestSupport
