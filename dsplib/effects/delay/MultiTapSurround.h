#pragma once

#include <array>
#include <cstdint>

#include "dsplib/effects/delay/MultiTapEffect.h"

namespace Fenn::Q7M {

/**
    The five-tap delay for five-channel audio: each tap also has a rear amount that moves
    it from the front pair to the rear pair, and the line is fed with the sum of all the
    input channels. With flag 0x100000 or 0x200000 in process's flags word it reads and
    writes five channels (front left, front right, rear left, rear right, centre), else
    two; never more than the caller holds by its stream (Q7Effect::channelsOfCaller).
    Created through the registry only.
*/
class MultiTapSurround : public MultiTapEffect<5>
{
public:
    /** Parameters, in the order hosts see them; Preset is hidden. */
    enum Parameter : std::int32_t
    {
        Sync = 0,     ///< master time follows the tempo (up to four beats)
        Delay,        ///< master time: 0..4 s, or 0..16 sixteenths with Sync on
        Feedback,     ///< 0..99 % taken at the From tap
        From,         ///< the tap that feeds back
        To,           ///< the input or the tap where the feedback enters
        LowCut,       ///< 20..1000 Hz, input and feedback
        HighCut,      ///< 1..20 kHz, input and feedback; open at the top
        CentreOutput, ///< stored; no gain uses it
        Mix,          ///< dry/wet
        Tap1,
        Tap1Delay,
        Tap1Level,
        Tap1Pan,
        Tap1Rear, ///< tap 1: on, time, level, pan, rear share
        Tap2,
        Tap2Delay,
        Tap2Level,
        Tap2Pan,
        Tap2Rear,
        Tap3,
        Tap3Delay,
        Tap3Level,
        Tap3Pan,
        Tap3Rear,
        Tap4,
        Tap4Delay,
        Tap4Level,
        Tap4Pan,
        Tap4Rear,
        Tap5,
        Tap5Delay,
        Tap5Level,
        Tap5Pan,
        Tap5Rear,
        Preset, ///< tap layout that getData(34) hands out (hidden)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 34;
    /** Either flag asks for five channels; both are set after every processed block. */
    static constexpr std::uint64_t fiveChannelFlags = 0x100000 | 0x200000;

    MultiTapSurround(kxDSP_Parent* parent, kxStreamInfo* info);

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    /** Delay and the tap times carry this instance's time types: sixteenths when synced,
        seconds otherwise; a tap shows its own time. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

private:
    /** Preset is stored without a listener event and moves no tap; From and To are
        announced twice. */
    void applyParameter(std::int64_t index, float value) override;
    Announce announcement(std::int64_t index, float) override
    {
        return index == Preset ? Announce::Never : Announce::AfterApplying;
    }

    bool isTapTime(std::int64_t index) const noexcept;

    kxParameterTypeDelay masterType{false};
    kxParameterTypeDelay tapType{false};
    kxParameterInfo delayInfo;
    std::array<kxParameterInfo, numTaps> tapInfo;
};

} // namespace Fenn::Q7M
