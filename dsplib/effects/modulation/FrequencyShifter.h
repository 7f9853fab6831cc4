#pragma once

#include <cstdint>

#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/filters/StereoHilbertTransformer.h"

namespace Fenn::Q7M {

/**
    Shifts every frequency of the signal by a fixed amount (single-sideband
    modulation): each channel is split into two signals 90 degrees apart and
    recombined with a quadrature oscillator, upward, downward, or up on the right and
    down on the left; "Up & Down" ring-modulates instead. Feedback runs the shifted
    output back into the input through a DC blocker and a clamp at +-2. A mode change
    fades the effect out, switches, clears the filters and fades back in.
*/
class FrequencyShifter : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0, ///< "Up", "Down", "Up & Down" (ring modulation), "Stereo"
        Freq,     ///< the shift, 0.01..10000 Hz
        Feedback, ///< the shifted output fed back; 100 % is a loop gain of 0.95
        Mix,      ///< dry/wet
        NumParameters
    };

    /** The modes, in menu order. */
    enum ShiftMode : std::int32_t
    {
        Up = 0,
        Down,
        UpAndDown,
        Stereo
    };

    FrequencyShifter(kxDSP_Parent* parent, kxStreamInfo* info);
    ~FrequencyShifter() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The oscillator's phase step per sample, a full cycle being 2^32. */
    std::uint32_t phaseIncrement() const noexcept { return increment; }
    /** The mode the signal runs through at present (a requested mode waits for the fade). */
    std::int32_t modeInUse() const noexcept { return activeMode; }
    /** The wet share heard at present. */
    float mixInUse() const noexcept { return mix.value; }
    /** The last value fed back on channel 0 or 1. */
    float feedbackSignal(int channel) const noexcept { return channels[channel & 1].feedbackSignal; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Channel
    {
        float feedbackSignal = 0.0f;
        float dcState = 0.0f;
    };

    void clearFilters() noexcept;
    // The shifting modes for one block, both channels in the lanes of one register.
    // Without feedback the sections' input cannot depend on the last output (a zero
    // feedback adds nothing to a finite signal), so the samples need not wait for
    // each other.
    template <bool WithoutFeedback>
    void shift(const float* const* in, float* const* out, std::int64_t numSamples, float leftSign,
               float rightSign) noexcept;

    std::int32_t requestedMode = Up;
    std::int32_t activeMode = Up;
    std::uint32_t phase = 0;
    std::uint32_t increment = 0;
    float cosine = 0.0f;
    float sine = 0.0f;
    float feedbackTarget = 0.0f;
    float feedback = 0.0f;
    BlockGlide mix;
    float dcCoefficient = 0.0f;
    StereoHilbertTransformer hilbert;
    Channel channels[2];
};

} // namespace Fenn::Q7M
