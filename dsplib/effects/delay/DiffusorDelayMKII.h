#pragma once

#include <cstdint>

#include "dsplib/effects/delay/DiffusingEcho.h"
#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    A compact diffusing echo: the mono sum of the input runs through a diffusing line
    whose two taps, placed around the delay time, give the stereo image, with feedback
    through a high-damping low-pass, a low cut on the outputs, pan and width. The time is
    a division of the tempo or free in milliseconds. A change of the time or of the
    diffusion fades to dry, empties the line and fades back in.
*/
class DiffusorDelayMKII : public DiffusingEcho<SyncedParameterEffect>
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mix = 0,   ///< dry/wet
        Delay,     ///< division "1/64" .. "4/4" with Sync, else 1..1000 ms
        Fdbk,      ///< feedback, up to 0.995 per repeat
        HiDamp,    ///< damping of the line's input, open from 98 %
        Diffusion, ///< smear of each repeat and spread of the two taps
        Sync,      ///< time in divisions of the host tempo
        LoCut,     ///< 20..1000 Hz on each tap
        Pan,       ///< balance of the echo
        Width,     ///< stereo width of the echo
        NumParameters
    };

    static constexpr float lineSeconds = 1.51f;

    DiffusorDelayMKII(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DiffusorDelayMKII() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;
    void updateTaps() noexcept;

    float lowCutCoefficient = 0.0f;
    float lowA = 0.0f;
    float lowB = 0.0f;
    float width = 1.0f;
    BlockGlide leftGain;
    BlockGlide rightGain;
};

} // namespace Fenn::Q7M
