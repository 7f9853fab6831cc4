#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/Q7Surround.h"

namespace Fenn::Q7M {

/**
    The audio buffers through which a patch and its parts reach the host: the main
    output stream with its surround layout, up to 31 further stereo streams, four send
    buses, two eight-channel scratch sets, a shared input set that can stand in for the
    main stream's input, and a silent buffer.

    Each stream has eight surround roles: 0 front left, 1 front right, 2 surround left,
    3 surround right, 4 centre, 5 LFE, 6 and 7 a further pair (the front pair when the
    layout has none). Roles the layout has no channel for use spare buffers, whose
    centre and LFE signals foldStreams adds to the front pair at the end of a block.

    Life cycle: prepare (block size, layout) whenever they change; then per block
    bindBuffers, the parts' requests for buffers, and foldStreams before the host reads
    its outputs. Built by the patch's host and handed to the patch. Threads: the thread
    that renders the patch; only prepare allocates.
*/
class Q7StreamManager : public Q7Surround
{
public:
    static constexpr std::int32_t numRoles = 8;    ///< channels of a stream, a bus or a set
    static constexpr std::int32_t numStreams = 32; ///< the main stream and 31 further ones
    static constexpr std::int32_t numBuses = 4;    ///< send buses
    static constexpr std::int32_t maxLayout = 8;

    /** Surround roles of a stream's eight channel pointers. */
    enum Role : std::int32_t
    {
        FrontLeft = 0,
        FrontRight = 1,
        SurroundLeft = 2,
        SurroundRight = 3,
        Centre = 4,
        Lfe = 5,
        ExtraLeft = 6,
        ExtraRight = 7,
    };

    /** Channel sets of getChannelSet. */
    enum ChannelSet : std::int32_t
    {
        Scratch0 = 0,
        Scratch1 = 1,
        SharedInput = 2,
    };

    /** Centre and LFE gains of the fold into the front pair. */
    static constexpr float centreFoldGain = 0.70710677f;
    static constexpr float lfeFoldGain = 0.1f;

    /** Nothing prepared; stream 0 active. */
    Q7StreamManager();
    ~Q7StreamManager() override;

    Q7StreamManager(const Q7StreamManager&) = delete;
    Q7StreamManager& operator=(const Q7StreamManager&) = delete;

    /** Sizes every owned buffer to blockSize samples (reallocating only those whose
        size changes) and clears them; layout 0 none, 1 mono, 2 stereo, 3..8 channels. */
    void prepare(std::int32_t blockSize, std::int32_t layout);

    /**
        Attaches one block's host buffers: outputs is what getOutputChannels reorders;
        channelBuffers holds the main channels, then a pair per active further stream.
        Clears the main channels and the active streams' pairs over the block, points the
        roles at them and restarts the channel counts. frames + offset stay within the
        prepared block size.
    */
    void bindBuffers(float** outputs, float** channelBuffers, std::int32_t frames, std::int32_t offset) noexcept;

    /** For host channel ≥ the main channel count: the further stream using the pair at that
        channel becomes active or inactive from the next bindBuffers. */
    void setStreamActive(std::int32_t channel, bool active) noexcept;

    /** Every stream renders into the main output. */
    void setStreamsMerged(bool on) noexcept { streamsMerged = on; }

    /** Stream 0 asked for by a patch that renders aux effects gets the shared input set. */
    void setUseSharedInput(bool on) noexcept { useSharedInput = on; }
    bool getUseSharedInput() const noexcept { return useSharedInput; }
    /** The most channels asked of the shared input set since bindBuffers. */
    std::int32_t getSharedInputChannelCount() const noexcept { return sharedInputChannels; }

    /** The eight role pointers of a stream (0..31) for a part that writes `channels`
        channels; an inactive stream (or every one, when merged) renders into stream 0. */
    float** getStreamBuffers(std::int32_t stream, std::int32_t channels) noexcept;

    /** The eight channel pointers of a send bus (0..3), raising its channel count. */
    float** getBusBuffers(std::int32_t bus, std::int32_t channels) noexcept;

    /** Scratch0, Scratch1 or SharedInput; absent for anything else. */
    float** getChannelSet(std::int32_t which) noexcept;

    std::int32_t getStreamChannelCount(std::int32_t stream) const noexcept;
    std::int32_t getBusChannelCount(std::int32_t bus) const noexcept;

    /** The host outputs in the host's channel order for the layout (silent buffers where
        the layout has no channel); count 0 and absent for layout 0. */
    float** getOutputChannels(std::int32_t* count) noexcept;

    /** Ends a block: adds the spare centre and LFE signals into the front pairs. */
    void foldStreams(std::int32_t frames, std::int32_t offset) noexcept;

    std::int32_t getLayout() const noexcept { return layout; }
    std::int32_t getChannels() const noexcept { return channels; }
    std::int32_t getBlockSize() const noexcept { return blockSize; }

private:
    struct OwnedBuffer
    {
        std::unique_ptr<float[]> data;
        std::int32_t length = 0;

        /** Holds n samples, reallocating only when n differs; cleared. */
        void resize(std::int32_t n);
    };

    struct Bus
    {
        float* channels[numRoles] = {};
        OwnedBuffer buffers[numRoles];
        std::int32_t maxChannels = 0;
    };

    struct Stream
    {
        float* roles[numRoles] = {};
        OwnedBuffer spareCentre;
        OwnedBuffer spareLfe;
        bool active = false;
        std::int32_t channelCount = 0;
    };

    struct ChannelSetBuffers
    {
        OwnedBuffer buffers[numRoles];
        float* channels[numRoles] = {};
    };

    /** Adds source × gain into roles 0 and 1 and clears source, over the range. */
    static void fold(float** roles, float* source, float gain, std::int32_t frames, std::int32_t offset) noexcept;
    /** frames and offset held inside the prepared block. */
    bool clampRange(std::int32_t& frames, std::int32_t& offset) const noexcept;

    std::int32_t layout = 0;
    std::int32_t channels = 2;
    bool surround = false;
    std::int32_t blockSize = 0;
    float** outputs = nullptr;
    float* outputList[9] = {};
    Bus buses[numBuses];
    Stream streams[numStreams];
    bool streamsMerged = false;
    ChannelSetBuffers sets[3];
    bool useSharedInput = false;
    std::int32_t sharedInputChannels = 0;
    OwnedBuffer silent;
};

} // namespace Fenn::Q7M
