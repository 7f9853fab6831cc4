#include "dsplib/effects/eq/SurroundParametricEQ.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString inOutType("Out|In", -1);

using DescriptorTable = std::array<kxParameterInfo, ParametricEQBase::NumParameters>;

// The stereo equaliser's descriptors with this one's switch texts. Built on first use,
// so that the stereo table it copies is complete whatever the order of start-up.
const kxParameterInfo* surroundDescriptors()
{
    static const DescriptorTable table = [] {
        DescriptorTable t;
        std::copy_n(ParametricEQBase::offOnDescriptors(), t.size(), t.begin());
        for (auto& info : t)
            if (ParametricEQBase::isSwitch(info.index))
                info.type = &inOutType;
        return t;
    }();
    return table.data();
}

} // namespace

SurroundParametricEQ::SurroundParametricEQ(kxDSP_Parent* parent_, kxStreamInfo* info)
    : ParametricEQBase(parent_, info, surroundDescriptors(), false)
{
}

SurroundParametricEQ::~SurroundParametricEQ() = default;

void SurroundParametricEQ::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                   std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();
    const int n = static_cast<int>(std::max<std::int64_t>(numSamples, 0));

    // A glide still running, or a design waiting, is finished even in silence.
    if (tailHasEnded(word, numSamples) && !isChanging())
        return;
    word &= ~kxProcessOutputSilent;
    if ((word & kxProcessInputSilent) != 0)
        word |= fiveChannelFlags;

    // Never more channels than the caller holds: one with two has no rear pair.
    const int channels = channelsOfCaller(inputs, outputs, numChannels);
    const float* in[numChannels] = {};
    float* out[numChannels] = {};
    for (int c = 0; c < channels; ++c)
    {
        in[c] = io.in(c);
        out[c] = io.out(c);
    }
    outputGain.processSurround(in, out, channels, n);
    for (auto& band : bands)
        band.processSurround(out, channels, n);
}

} // namespace Fenn::Q7M
