#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/modulation/ModulatedDelayLine.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A vintage tape-style flanger: the stereo input enters an interleaved line together
    with a feedback signal, a slow triangle LFO sweeps one delay for both channels, and
    the feedback is a band-pass of the two taps whose negative excursions are held at a
    headroom threshold, so strong feedback turns asymmetric as on tape.

    The extended-feedback flag (the third constructor argument; the bridge and the
    registry pass 1) lets the loop gain pass 1 above 91 % Feedback.
*/
class VintageFlanger : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Rate = 0, ///< LFO rate, 0.016..10 Hz
        Depth,    ///< sweep from 0.1 ms up to 6.85 ms at 100 %
        Feedback, ///< above 60 % the input into the line falls, to half at 100 %
        Headroom, ///< -20..0 dB FS: where negative feedback excursions are held
        Mix,      ///< dry/wet
        NumParameters
    };

    static constexpr float lineSeconds = 0.015f;

    VintageFlanger(kxDSP_Parent* parent, kxStreamInfo* info, bool extendedFeedback = true);
    ~VintageFlanger() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** 'Q7zz' (no data): the feedback factor is limited to 0.85 (a patch shortening tails). */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;

    float feedbackFactor() const noexcept { return factor; }
    float targetInputGain() const noexcept { return inputGain.target; }

    /** The swept delay (samples) as it stands now. */
    float currentDelay() const noexcept { return delay; }

private:
    void applyParameter(std::int64_t index, float value) override;

    float lfoTarget() const noexcept;

    /// Left and right interleaved, 2N floats and a guard frame; the write index is odd
    /// (the right place of the newest frame) and runs downward by 2.
    ModulatedDelayLine<2, 1, 2> line;
    std::int32_t frames = 0; ///< N

    float phase = 0.0f; ///< 0..1
    float increment = 0.0f;
    float delay = 0.0f;  ///< samples, following the LFO
    float follow = 0.0f; ///< 25 Hz glide of the delay and the DC tracker
    float minimumDelay = 0.0f;
    float sweepRange = 0.0f;

    float factor = 0.0f;    ///< feedback factor
    float threshold = 0.0f; ///< headroom, negative
    BlockSmoothedValue inputGain;
    BlockSmoothedValue mix;

    float bandState = 0.0f; ///< feedback band-pass
    float lowState = 0.0f;
    float bandCoefficient = 0.0f; ///< G
    float dcState = 0.0f;
    bool extended = true;
};

} // namespace Fenn::Q7M
