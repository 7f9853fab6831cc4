#pragma once

#include <cstdint>

#include "dsplib/effects/delay/DiffusingEcho.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A small tempo-locked diffusing echo. The mono sum of the input, with feedback, passes
    a one-pole low-pass (the high damping) into a diffusing line; its two taps give the
    left and the right echo. The time is always a note division of the tempo. A change
    of the time or of the diffusion fades to the dry signal, empties the line and fades
    back in.

    It works in place on output channels 0 and 1; a caller that passes separate input
    buffers has them copied there first.
*/
class DiffuserDelay : public DiffusingEcho<DispatchedEffect>
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mix = 0,   ///< dry/wet
        Delay,     ///< note division "1/64" .. "4/4"
        Fdbk,      ///< feedback, up to 0.995 per repeat
        HiDamp,    ///< damping of the line's input, open from 98 %
        Diffusion, ///< smear of each repeat and spread of the two taps
        NumParameters
    };

    static constexpr float lineSeconds = 6.01f;

    DiffuserDelay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DiffuserDelay() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;
    void updateTaps() noexcept;
};

} // namespace Fenn::Q7M
