#pragma once

#include <cstdint>

#include "dsplib/effects/delay/Delay.h"

namespace Fenn::Q7M {

/**
    The stereo echo of Delay with an envelope follower on the input that turns the
    feedback and the wet level down (ducking) or up while the input plays: with the
    defaults the echoes stay quiet under a loud input and bloom in the gaps. Line,
    times, routings, filters, crossfades and the silence rule are Delay's.
*/
class DynamicDelay : public Delay
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0, ///< Mono, Stereo or Cross routing
        Sync,     ///< time in note divisions of the host tempo
        Time,     ///< 1..4000 ms, or a note division with Sync on
        Feedback, ///< 0..100 %
        Ratio,    ///< left/right time balance
        Width,    ///< stereo width of the echo
        LowCut,   ///< 20..1000 Hz in the feedback path
        HighCut,  ///< 1..20 kHz in the feedback path; open at the top
        EnvFbk,   ///< below the centre a louder input lowers the feedback, above it raises it
        EnvMix,   ///< the same for the wet level
        EnvRate,  ///< how fast the follower lets go (about 7 ms to 370 ms)
        Mix,      ///< dry/wet
        NumParameters
    };

    DynamicDelay(kxDSP_Parent* parent, kxStreamInfo* info);

    /** 'PTCC' (no data): turns Sync off and answers true; other keys false. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;

private:
    void applyParameter(std::int64_t index, float value) override;
};

} // namespace Fenn::Q7M
