#pragma once

#include <cstdint>

#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"

namespace Fenn::Q7M {

/**
    A stereo phaser with four voicings of classic phaser circuits: "Vibe" (stages
    paired with partners at 3 % of their frequency), "Stone" (four equal stages),
    "Ninety" (partners at 39 %) and "Tron" (six stages, positive feedback through a
    low cut). Each has its own sweep range and feedback law. The right channel's
    sweep trails the left by a phase or runs at its own rate.

    The sweep is computed every 64 samples whatever the rate, and the coefficients
    ramp linearly in between.
*/
class VintagePhaser : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Rate = 0,   ///< 0.1..10 Hz
        Depth,      ///< width of the model's sweep
        Feedback,   ///< resonance, by the model's own law
        Offset,     ///< right against left: -180..180 deg, or 25..400 % of the rate
        OffsetType, ///< "Phase" or "Rate": what Offset means
        Model,      ///< "Vibe", "Stone", "Ninety", "Tron"
        Mix,        ///< dry/wet
        NumParameters
    };

    /** The voicings, in menu order. */
    enum ModelIndex : std::int32_t
    {
        Vibe = 0,
        Stone,
        Ninety,
        Tron
    };

    /** Samples between two sweep updates, at every sample rate. */
    static constexpr std::int32_t updateInterval = 64;

    VintagePhaser(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VintagePhaser() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Offset follows OffsetType: degrees or a rate ratio. */
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The first and second stage coefficients (b1, b2) channel 0 or 1 uses at present. */
    float firstCoefficient(int channel) const noexcept { return channels[channel & 1].b1; }
    float secondCoefficient(int channel) const noexcept { return channels[channel & 1].b2; }
    /** The feedback gain the present model runs with. */
    float feedbackInUse() const noexcept { return model == Tron ? tronFeedback.value : fourStageFeedback.value; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Channel
    {
        float b1 = 0.0f;
        float b2 = 0.0f;
        float b1Step = 0.0f;
        float b2Step = 0.0f;
        float stages[6] = {};
        float feedbackSignal = 0.0f;
        float lowCutState = 0.0f;
    };

    void updateSweep() noexcept;
    void setTargets(Channel& channel, float p) noexcept;
    float effectiveFourStageTarget() const noexcept;
    void applyDepth() noexcept;

    SwitchedDescriptor offsetInfo; ///< descriptor 3 with the type OffsetType calls for

    std::int32_t countdown = 1;
    float leftPhase = 0.0f;
    float rightPhase = 0.0f;
    float leftIncrement = 0.0f;
    float rightIncrement = 0.0f;
    float offsetTarget = 2.0f;
    float offsetCurrent = 2.0f;
    bool rateOffset = false;

    std::int32_t model = Stone;
    float sweepBase = 0.0f;  ///< C
    float sweepRange = 0.0f; ///< D
    float sweepSpan = 0.0f;  ///< E

    BlockGlide fourStageFeedback;
    BlockGlide tronFeedback;
    BlockGlide wet;
    BlockGlide dry;

    float lowCutCoefficient = 0.0f;
    Channel channels[2];
};

} // namespace Fenn::Q7M
