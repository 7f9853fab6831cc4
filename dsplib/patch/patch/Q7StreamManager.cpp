/*
 * Routes rendered audio by handing out pointers: a part writes through a table of eight role
 * pointers, which bindBuffers aims at the host's memory or at spare buffers owned here. Requests
 * made during the block raise channel counts, and foldStreams reads those counts to decide which
 * spare signals must be mixed into a front pair. The counts restart in bindBuffers, so requests
 * belong between it and foldStreams. prepare sizes the owned memory beforehand, and its block size
 * then bounds every range that is cleared or folded.
 */
#include "dsplib/patch/patch/Q7StreamManager.h"

#include <algorithm>
#include <cassert>

namespace Fenn::Q7M {

namespace {

// Marks a role without a main channel in roleChannels; bindBuffers then uses the LFE spare for
// role Lfe and the centre spare for any other role.
constexpr std::int32_t spare = -1;
// Marks a slot that getOutputChannels fills with the silent buffer; it must be tested before the
// value is used as an index.
constexpr std::int32_t silentChannel = -1;

// Main channels of the eight roles of stream 0, by channel count 3..8.
constexpr std::int32_t roleChannels[6][Q7StreamManager::numRoles] = {
    {0, 2, 0, 2, 1, spare, 0, 2}, {0, 1, 2, 3, spare, spare, 0, 1}, {0, 2, 3, 4, 1, spare, 0, 2},
    {0, 2, 3, 4, 1, 5, 0, 2},     {0, 4, 5, 6, 2, spare, 1, 3},     {0, 4, 5, 6, 2, 7, 1, 3},
};

// The host's channel order by layout 1..8, and the number of entries it reports.
struct OutputOrder
{
    // Entries of channels past count are zero-initialised and not read, so short rows need no
    // padding.
    std::int32_t count;
    // Slot in the host's order to index of the main channel: with layout 6, slot 1 gives
    // outputs[2].
    std::int32_t channels[8];
};

// The row is layout - 1. Layout 3 reports five slots for its three channels: channel 0, channel 2,
// silence, silence, channel 1.
constexpr OutputOrder outputOrders[8] = {
    {1, {0}},
    {2, {0, 1}},
    {5, {0, 2, silentChannel, silentChannel, 1}},
    {4, {0, 1, 2, 3}},
    {5, {0, 2, 3, 4, 1}},
    {6, {0, 2, 3, 4, 1, 5}},
    // Seven channels with a silent LFE slot: all eight entries, so channel 3 is not lost.
    {8, {0, 4, 5, 6, 2, silentChannel, 1, 3}},
    {8, {0, 4, 5, 6, 2, 7, 1, 3}},
};

// A null pointer is skipped, so one absent channel does not stop the others from being cleared.
void clear(float* samples, std::int32_t frames, std::int32_t offset) noexcept
{
    if (samples && frames > 0)
        std::fill(samples + offset, samples + offset + frames, 0.0f);
}

} // namespace

void Q7StreamManager::OwnedBuffer::resize(std::int32_t n)
{
    n = std::max(n, 0);
    // The test of data makes a first call with length 0 allocate too, although the length already
    // matches.
    if (n != length || !data)
    {
        // At least one sample is allocated, so even a block size of 0 gives each buffer its own
        // non-null address; foldStreams tells spares from host channels by comparing addresses.
        data = std::make_unique<float[]>(static_cast<std::size_t>(std::max(n, 1)));
        length = n;
    }
    // Needed for the reuse case: a buffer that keeps its size still holds the samples of earlier
    // blocks.
    std::fill(data.get(), data.get() + std::max(n, 1), 0.0f);
}

Q7StreamManager::Q7StreamManager()
{
    // Stream 0 stays active for good, since setStreamActive only reaches streams 1 and up.
    streams[0].active = true;
}

Q7StreamManager::~Q7StreamManager() = default;

void Q7StreamManager::prepare(std::int32_t newBlockSize, std::int32_t newLayout)
{
    layout = std::clamp(newLayout, 0, maxLayout);
    // Layouts 0 and 1 also count two main channels, so the first further pair starts at
    // channelBuffers[2] even for mono.
    channels = layout < 3 ? 2 : layout;
    surround = layout > 2;
    blockSize = std::max(newBlockSize, 0);

    for (ChannelSetBuffers& set : sets)
        for (std::int32_t c = 0; c < numRoles; ++c)
        {
            set.buffers[c].resize(blockSize);
            // resize may have moved the memory, so the pointer table is refreshed each time;
            // pointers handed out before prepare must not be kept.
            set.channels[c] = set.buffers[c].data.get();
        }
    for (Bus& bus : buses)
    {
        for (std::int32_t c = 0; c < numRoles; ++c)
        {
            bus.buffers[c].resize(blockSize);
            bus.channels[c] = bus.buffers[c].data.get();
        }
        bus.maxChannels = 0;
    }
    for (Stream& stream : streams)
    {
        stream.spareCentre.resize(blockSize);
        stream.spareLfe.resize(blockSize);
        // Until a block is bound every role has somewhere harmless to write.
        for (std::int32_t r = 0; r < numRoles; ++r)
            stream.roles[r] = stream.spareCentre.data.get();
        stream.roles[Centre] = stream.spareCentre.data.get();
        stream.roles[Lfe] = stream.spareLfe.data.get();
    }
    silent.resize(blockSize);
}

// Reports whether any frames remain after the range is cut to the block. With a block of 512,
// offset 500 and 64 frames become offset 500 and 12 frames. The offset is held first because the
// limit for frames depends on it.
bool Q7StreamManager::clampRange(std::int32_t& frames, std::int32_t& offset) const noexcept
{
    assert(frames >= 0 && offset >= 0 && frames + offset <= blockSize);
    offset = std::clamp(offset, 0, blockSize);
    frames = std::clamp(frames, 0, blockSize - offset);
    return frames > 0;
}

void Q7StreamManager::bindBuffers(float** hostOutputs, float** channelBuffers, std::int32_t frames,
                                  std::int32_t offset) noexcept
{
    assert(channelBuffers != nullptr);
    outputs = hostOutputs;
    for (Bus& bus : buses)
        bus.maxChannels = 0;
    sharedInputChannels = 0;
    if (channelBuffers == nullptr)
        return;
    // With an empty range nothing is cleared, but the roles are still bound below.
    const bool any = clampRange(frames, offset);
    if (any)
        for (std::int32_t c = 0; c < channels; ++c)
            clear(channelBuffers[c], frames, offset);

    for (std::int32_t k = 1; k < numStreams; ++k)
    {
        Stream& stream = streams[k];
        // Zero means not yet requested in this block; getStreamBuffers relies on it to redirect a
        // stream at its first request.
        stream.channelCount = 0;
        if (!stream.active)
            continue;
        // Further pairs follow the main channels: with six main channels, stream 1 uses entries 6
        // and 7 and stream 2 uses 8 and 9. Entries of inactive streams are not read.
        float* left = channelBuffers[channels + 2 * (k - 1)];
        float* right = channelBuffers[channels + 2 * (k - 1) + 1];
        // The surround and extra roles alias the front pair, so what a part adds to them lands in
        // the stereo signal at once and needs no fold.
        stream.roles[FrontLeft] = stream.roles[SurroundLeft] = stream.roles[ExtraLeft] = left;
        stream.roles[FrontRight] = stream.roles[SurroundRight] = stream.roles[ExtraRight] = right;
        stream.roles[Centre] = stream.spareCentre.data.get();
        stream.roles[Lfe] = stream.spareLfe.data.get();
        if (any)
        {
            clear(left, frames, offset);
            clear(right, frames, offset);
        }
    }

    Stream& main = streams[0];
    if (surround)
    {
        main.channelCount = channels;
        // With five channels the row sends front left to channel 0, front right to 2, the
        // surrounds to 3 and 4, centre to 1, and LFE to a spare buffer.
        const std::int32_t* row = roleChannels[channels - 3];
        for (std::int32_t r = 0; r < numRoles; ++r)
        {
            if (row[r] != spare)
                main.roles[r] = channelBuffers[row[r]];
            else
                main.roles[r] = r == Lfe ? main.spareLfe.data.get() : main.spareCentre.data.get();
        }
    }
    else
    {
        main.channelCount = 2;
        main.roles[FrontLeft] = main.roles[SurroundLeft] = main.roles[ExtraLeft] = channelBuffers[0];
        main.roles[FrontRight] = main.roles[SurroundRight] = main.roles[ExtraRight] = channelBuffers[1];
        main.roles[Centre] = main.spareCentre.data.get();
        main.roles[Lfe] = main.spareLfe.data.get();
    }
}

// Either channel of a pair selects its stream: with two main channels, 4 and 5 both give stream 2.
// The mapping depends on the main channel count, so it shifts when prepare changes the layout;
// main channels are ignored.
void Q7StreamManager::setStreamActive(std::int32_t channel, bool active) noexcept
{
    if (channel < channels)
        return;
    const std::int32_t stream = (channel - channels) / 2 + 1;
    if (stream < numStreams)
        streams[stream].active = active;
}

float** Q7StreamManager::getStreamBuffers(std::int32_t stream, std::int32_t count) noexcept
{
    assert(stream < numStreams);
    if (stream <= 0)
    {
        // Only an explicit request for stream 0 is redirected to the shared set; a negative number
        // still gets the main stream.
        if (useSharedInput && stream == 0)
        {
            sharedInputChannels = std::max(sharedInputChannels, count);
            return sets[SharedInput].channels;
        }
        stream = 0;
    }
    stream = std::min(stream, numStreams - 1);
    Stream& s = streams[stream];
    // Copied once, at the block's first request. A bound stream 0 already has a count of at least
    // 2, so it is not copied onto itself.
    if (s.channelCount == 0 && (!s.active || streamsMerged))
        std::copy(streams[0].roles, streams[0].roles + numRoles, s.roles);
    // The widest request wins: a two-channel part after a six-channel one leaves the count at 6.
    s.channelCount = std::max(s.channelCount, count);
    return s.roles;
}

// bindBuffers resets a bus's count but leaves its samples alone; within this class only prepare
// clears them.
float** Q7StreamManager::getBusBuffers(std::int32_t bus, std::int32_t count) noexcept
{
    assert(bus >= 0 && bus < numBuses);
    Bus& b = buses[std::clamp(bus, 0, numBuses - 1)];
    b.maxChannels = std::max(b.maxChannels, count);
    return b.channels;
}

float** Q7StreamManager::getChannelSet(std::int32_t which) noexcept
{
    if (which < Scratch0 || which > SharedInput)
        return nullptr;
    return sets[which].channels;
}

std::int32_t Q7StreamManager::getStreamChannelCount(std::int32_t stream) const noexcept
{
    return stream >= 0 && stream < numStreams ? streams[stream].channelCount : 0;
}

std::int32_t Q7StreamManager::getBusChannelCount(std::int32_t bus) const noexcept
{
    return bus >= 0 && bus < numBuses ? buses[bus].maxChannels : 0;
}

float** Q7StreamManager::getOutputChannels(std::int32_t* count) noexcept
{
    if (layout == 0 || outputs == nullptr)
    {
        if (count)
            *count = 0;
        return nullptr;
    }
    const OutputOrder& order = outputOrders[layout - 1];
    // The list is a member, so the returned pointers hold until the next call, and they follow the
    // outputs of the latest bindBuffers.
    for (std::int32_t i = 0; i < order.count; ++i)
        outputList[i] = order.channels[i] == silentChannel ? silent.data.get() : outputs[order.channels[i]];
    if (count)
        *count = order.count;
    return outputList;
}

void Q7StreamManager::fold(float** roles, float* source, float gain, std::int32_t frames, std::int32_t offset) noexcept
{
    float* left = roles[FrontLeft];
    float* right = roles[FrontRight];
    for (std::int32_t i = offset; i < offset + frames; ++i)
    {
        const float v = source[i] * gain;
        left[i] += v;
        // When both roles point to one buffer, as prepare leaves them, the signal is added once
        // instead of twice.
        if (right != left)
            right[i] += v;
        // bindBuffers does not clear the spares, so without this the next block would start with
        // this one's signal still in them.
        source[i] = 0.0f;
    }
}

void Q7StreamManager::foldStreams(std::int32_t frames, std::int32_t offset) noexcept
{
    if (!clampRange(frames, offset))
        return;
    Stream& main = streams[0];
    if (surround)
    {
        // A layout with its own LFE channel has no spare signal to fold.
        if (main.roles[Lfe] == main.spareLfe.data.get())
        {
            fold(main.roles, main.spareLfe.data.get(), lfeFoldGain, frames, offset);
            // Among the surround layouts only the four-channel one lacks a centre channel as well.
            if (channels == 4)
                fold(main.roles, main.spareCentre.data.get(), centreFoldGain, frames, offset);
        }
    }
    else
    {
        // In stereo the count starts at 2 and rises only when a part asks for more, so spares
        // nobody wrote are not processed. A centre sample of 0.5 adds about 0.354 to each side.
        if (main.channelCount >= 4)
            fold(main.roles, main.roles[Centre], centreFoldGain, frames, offset);
        if (main.channelCount >= 6)
            fold(main.roles, main.roles[Lfe], lfeFoldGain, frames, offset);
    }
    // A requested merged stream holds copies of stream 0's pointers and has no spare signal of its
    // own.
    if (streamsMerged)
        return;
    for (std::int32_t k = 1; k < numStreams; ++k)
    {
        Stream& s = streams[k];
        if (!s.active || s.channelCount < 4)
            continue;
        fold(s.roles, s.roles[Centre], centreFoldGain, frames, offset);
        // A six-channel part writes an LFE signal too; left in the spare it would pile
        // up block after block.
        if (s.channelCount >= 6)
            fold(s.roles, s.roles[Lfe], lfeFoldGain, frames, offset);
    }
}

} // namespace Fenn::Q7M
