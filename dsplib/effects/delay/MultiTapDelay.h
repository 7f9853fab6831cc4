#pragma once

#include <array>
#include <cstdint>

#include "dsplib/effects/delay/MultiTapEffect.h"

namespace Fenn::Q7M {

/**
    A five-tap delay on one mono line: each tap has its own switch, time (a fraction of
    the master time), level and pan; one feedback path takes the signal at the From tap,
    filters it and injects it at the input or at another tap's position (To), so that
    only the taps after that point repeat. Seventeen tap layouts can be read as presets.
    Every change of a tap's time or gains is heard as a short crossfade of that tap alone.
*/
class MultiTapDelay : public MultiTapEffect<2>
{
public:
    /** Parameters, in the order hosts see them; Preset is hidden. */
    enum Parameter : std::int32_t
    {
        Sync = 0, ///< master time in note divisions of the host tempo
        Delay,    ///< master time 0..4 s, or a note division
        Feedback, ///< 0..99 % taken at the From tap
        From,     ///< the tap that feeds back
        To,       ///< the input or the tap where the feedback enters
        LowCut,   ///< 20..1000 Hz, input and feedback
        HighCut,  ///< 1..20 kHz, input and feedback; open at the top
        Mix,      ///< dry/wet
        Tap1,
        Tap1Delay,
        Tap1Level,
        Tap1Pan, ///< tap 1: on, time (fraction of Delay), level, pan
        Tap2,
        Tap2Delay,
        Tap2Level,
        Tap2Pan,
        Tap3,
        Tap3Delay,
        Tap3Level,
        Tap3Pan,
        Tap4,
        Tap4Delay,
        Tap4Level,
        Tap4Pan,
        Tap5,
        Tap5Delay,
        Tap5Level,
        Tap5Pan,
        Preset, ///< tap layout that getData(28) hands out (hidden)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 28;

    /** divisionMenu false: the synced master time is continuous, Delay x 4 beats, shown in
        sixteenths; every creator of this system uses the note divisions. */
    MultiTapDelay(kxDSP_Parent* parent, kxStreamInfo* info, bool divisionMenu = true);

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    /** Delay carries the note divisions with Sync on, else this instance's time type; the
        tap times show percent. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

private:
    kxParameterTypeDelay timeType{true};
    kxParameterInfo delayInfo;
};

} // namespace Fenn::Q7M
