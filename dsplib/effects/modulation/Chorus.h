#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/modulation/ModulatedDelayLine.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    The library's stereo chorus: left and right are summed into one short modulated
    line read by two taps, one per output, each swept by its own copy of one LFO with
    an adjustable phase offset between the sides.

    Each tap is two linear reads half a sample apart, summed and given a first-order
    treble lift, a cheap stand-in for a better interpolator. Parameter changes are
    smoothed block by block, so nothing clicks while a control moves.
*/
class Chorus : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Rate = 0, ///< LFO rate, 0.01..10 Hz
        Depth,    ///< sweep depth, 0..24 ms
        PreDelay, ///< fixed delay under the sweep, 0..24 ms
        Feedback, ///< recirculation of the taps into the line
        LfoWave,  ///< Tri or (smoothed) Sine
        LfoPhase, ///< offset of the right sweep against the left, -180..+180 deg
        Mix,      ///< dry/wet
        NumParameters
    };

    Chorus(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Chorus() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** 'lfo ': 1.0 while the left sweep is in the second half of its cycle, else 0.0
        (a display can blink a rate light with it). */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** The loop gain of the feedback path the block smoothing heads for. */
    float targetFeedback() const noexcept { return feedback.target; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void startBlockSmoothing() noexcept;

    /** Sweeping: the sweep's values glide; Gliding: the gains glide; Feeding: the taps
        return into the line. */
    template <bool Sweeping, bool Gliding, bool Feeding, bool SmoothWave>
    void runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept;

    static constexpr std::int32_t guardCount = 3;

    using Line = ModulatedDelayLine<guardCount>;

    Line line; ///< N floats and guardCount guard copies

    float phase = 0.0f; ///< LFO phase, 0..2 for one cycle
    float leftPhase = 0.0f;
    float rightPhase = 0.0f;
    float increment = 0.0f; ///< phase per sample
    bool smoothWave = true;

    float outLeft = 0.0f; ///< treble-lift states of the taps
    float outRight = 0.0f;

    Line::DryWet mix;            ///< wet: the line's input gain
    BlockSmoothedValue depth;    ///< samples
    BlockSmoothedValue preDelay; ///< samples
    BlockSmoothedValue feedback;
    BlockSmoothedValue phaseOffset; ///< cycle units of 2

    bool changed = false;
    bool smoothing = false; ///< the current block applies the steps
    float lfoLight = 0.0f;
};

} // namespace Fenn::Q7M
