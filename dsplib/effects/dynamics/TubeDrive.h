#pragma once

#include <cstdint>

#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A tube-style saturator: a pre-emphasis that lifts the highs, a biased fifth-order
    curve with a hard stop, a DC blocker and a partial de-emphasis low-pass, with an
    output compensation tied to the drive so that more drive does not simply mean louder.

    Threads: as every library effect.
*/
class TubeDrive : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Drive = 0,  ///< 0..100 %
        Headroom,   ///< -30..0 dB: how hot the tube is run for a given drive
        Saturation, ///< 0..100 %: how far the highs are lifted before the curve
        Output,     ///< -20..+20 dB
        NumParameters
    };

    TubeDrive(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Clears the filters (the DC blocker at the bias's curve value, so silence stays
        silent) and re-applies the parameters with every glide settled. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;
    /** Only a changed value is announced; the mapping runs in any case. */
    Announce announcement(std::int64_t index, float value) override
    {
        return getParameter(index) != value ? Announce::BeforeApplying : Announce::Never;
    }

    /** One channel's filter states. */
    struct Channel
    {
        float preEmphasis = 0.0f;
        float dcBlocker = 0.0f;
        float deEmphasis = 0.0f;
    };

    void applyDrive() noexcept;
    void restartChannels() noexcept;
    void settleGlides() noexcept;
    float processSample(float x, Channel& channel) const noexcept;

    Channel left, right;
    float dcCoefficient = 0.0f;
    BlockSmoothedValue preEmphasis;
    BlockSmoothedValue deEmphasis;
    BlockSmoothedValue inputDrive;
    BlockSmoothedValue outputScale;
    float headroomGain = 0.0f;
    float headroomCompensation = 0.0f; ///< 6.66667 / headroom gain; 0 until Headroom is applied
};

} // namespace Fenn::Q7M
