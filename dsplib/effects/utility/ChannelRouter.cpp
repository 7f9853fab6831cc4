/*
 * Copies chosen input channels, or zeros, to six outputs and rewrites the activity bits in the
 * flags word to match. Parameters become source indices in applyParameter, which process reads for
 * each piece of a block. The staging buffers and the piece length are set together in
 * setStreamInfo, so staging exists exactly when the piece length is above zero, and process relies
 * on that.
 */
#include "dsplib/effects/utility/ChannelRouter.h"

#include <algorithm>
#include <cassert>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

// Seven items spread over 0..1 put item k at k / 6, which is how the defaults below are written: 3
// / 6 selects Ls for the Ls output, and the default routing passes the channels straight through.
const kxParameterTypeString sourceType("Off|Left|Right|Ls|Rs|Center|LFE", -1);

const kxParameterInfo routerParameters[ChannelRouter::NumParameters] = {
    {"OutL", "Left", &sourceType, nullptr, 0, 0, 1.0f / 6.0f, 0},
    {"OutR", "Right", &sourceType, nullptr, 1, 0, 2.0f / 6.0f, 0},
    {"OutLs", "Left Surround", &sourceType, nullptr, 2, 0, 3.0f / 6.0f, 0},
    {"OutRs", "Right Surround", &sourceType, nullptr, 3, 0, 4.0f / 6.0f, 0},
    {"OutC", "Center", &sourceType, nullptr, 4, 0, 5.0f / 6.0f, 0},
    {"OutLFE", "LFE", &sourceType, nullptr, 5, 0, 1.0f, 0},
};

constexpr std::uint64_t surroundActive = 0x100000;
constexpr std::uint64_t centreActive = 0x200000;
constexpr std::uint64_t lfeActive = 0x400000;
constexpr std::uint64_t activityBits = 0xF00000;

/** Whether an input channel carries signal: the front pair always, the others when
    their group's bit came set. */
bool carriesSignal(std::int32_t source, std::uint64_t incoming) noexcept
{
    // The front pair has no bit of its own and therefore counts as active. Off falls to the
    // default and carries nothing.
    switch (source)
    {
    case ChannelRouter::Left:
    case ChannelRouter::Right: return true;
    case ChannelRouter::SurroundLeft:
    case ChannelRouter::SurroundRight: return (incoming & surroundActive) != 0;
    case ChannelRouter::Center: return (incoming & centreActive) != 0;
    case ChannelRouter::Lfe: return (incoming & lfeActive) != 0;
    default: return false;
    }
}

} // namespace

ChannelRouter::ChannelRouter(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(routerParameters, NumParameters, NumParameters);
}

ChannelRouter::~ChannelRouter() = default;

void ChannelRouter::applyParameter(std::int64_t index, float value)
{
    sources[index] = sourceType.normalisedToIndex(value);
}

bool ChannelRouter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The base call has to come first, because the block size is read from the stream info it
    // stores.
    const std::int32_t length = streamInfo ? std::max(streamInfo->blockSize, 0) : 0;
    if (length != pieceLength)
    {
        staging =
            length > 0 ? std::make_unique<float[]>(static_cast<std::size_t>(length) * (numChannels + 1)) : nullptr;
        pieceLength = length;
    }
    if (staging)
        std::fill(staging.get(), staging.get() + static_cast<std::size_t>(pieceLength) * (numChannels + 1), 0.0f);
    reapplyParameters(NumParameters);
    return true;
}

void ChannelRouter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();
    // A silent input makes any routing silent, so the flag alone is passed on and the output
    // buffers stay unwritten.
    if (word & kxProcessInputSilent)
    {
        word |= kxProcessOutputSilent;
        return;
    }
    // This also protects the loop below: with a piece length of 0 it would never advance.
    if (staging == nullptr)
        return;

    // The seventh channel is filled with zeros in setStreamInfo and is not written here. At a
    // block size of 512 it starts at float 3072.
    const float* zeros = staging.get() + static_cast<std::size_t>(pieceLength) * numChannels;
    // A host may hand a call longer than the block it prepared: it is taken in pieces
    // that fit the staging buffers.
    for (std::int64_t done = 0; done < numSamples; done += pieceLength)
    {
        // With pieces of 512, a call of 1000 samples is taken as 512 and then 488.
        const std::int64_t n = std::min<std::int64_t>(pieceLength, numSamples - done);
        const std::int64_t at = offset + done;
        const float* picked[numChannels];
        for (std::int32_t o = 0; o < numChannels; ++o)
        {
            if (sources[o] == Off)
            {
                picked[o] = zeros;
                continue;
            }
            float* stage = staging.get() + static_cast<std::size_t>(pieceLength) * static_cast<std::size_t>(o);
            // Off takes index 0 in the menu, so a source is one above its input channel: Center is
            // 5 and reads inputs[4].
            std::copy_n(inputs[sources[o] - 1] + at, n, stage);
            picked[o] = stage;
        }
        // Writing waits until all six sources are staged. With left and right swapped in place, an
        // earlier write to the left output would destroy the samples the right output still needs.
        for (std::int32_t o = 0; o < numChannels; ++o)
            std::copy_n(picked[o], n, outputs[o] + at);
    }

    // The old bits are kept aside because they describe the inputs, while the cleared word is
    // rebuilt for the outputs. If the centre output takes Left, its bit is set even when the
    // centre input was idle.
    const std::uint64_t incoming = word;
    word &= ~activityBits;
    if (carriesSignal(sources[OutLs], incoming) || carriesSignal(sources[OutRs], incoming))
        word |= surroundActive;
    if (carriesSignal(sources[OutC], incoming))
        word |= centreActive;
    if (carriesSignal(sources[OutLFE], incoming))
        word |= lfeActive;
}

} // namespace Fenn::Q7M
