#pragma once

#include <cstdint>

#include "dsplib/effects/eq/ParametricEQBase.h"

namespace Fenn::Q7M {

/**
    The parametric equaliser for five-channel audio (front left, front right, rear left,
    rear right, centre): the stereo one's sections, ranges and defaults, with the gain
    stage and every section filtering each channel with states of its own, so that each
    channel sounds as the stereo equaliser would make it. Patches create it through the
    registry ("SurroundParametricEQ"); no module reaches it.

    Beside its channels it differs from the stereo one in what a patch sees: the switches
    read "Out" and "In", there is no three-band mode, no meter and no curve of a patch's
    own values, and a band type change does not announce gain and Q again.

    It reads and writes five channels, never more than the caller holds by its stream
    (Q7Effect::channelsOfCaller): a caller with fewer channel pointers has fewer channels
    filtered, not memory read past them, and one that processes in place, as a patch runs
    its parts, has as many filtered as its stream has outputs.
*/
class SurroundParametricEQ : public ParametricEQBase
{
public:
    /** Set in the flags word of every block processed while the input is flagged silent. */
    static constexpr std::uint64_t fiveChannelFlags = 0x100000 | 0x200000;
    static constexpr int numChannels = EQBand::maxChannels;

    SurroundParametricEQ(kxDSP_Parent* parent, kxStreamInfo* info);
    ~SurroundParametricEQ() override;

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
};

} // namespace Fenn::Q7M
