#pragma once

#include <cstdint>
#include <memory>
#include <xmmintrin.h>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A granular delay: the stereo input is written into a 16-second memory, and up to
    eight grains at a time replay short windowed pieces of it, each with its own start
    delay, direction, pitch and pan, triggered at a rate with a probability. A feedback
    path writes the band-filtered cloud back into the memory a set time ahead of the
    input.

    The memory is taken in setStreamInfo; process allocates nothing. Grain parameters
    are drawn from the library's per-thread random generator.
*/
class GrainCloud : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        RateSync = 0,  ///< stored; the grain rate stays in hertz
        Rate,          ///< grains per second, 1..100 Hz
        Length,        ///< grain length, 0..800 % of the grain period
        Attack,        ///< share of a grain spent fading in
        Direction,     ///< "Forwards", "Reverse", "Alternating", "Random"
        Probability,   ///< chance that a trigger starts a grain
        RandomPan,     ///< spread of the grains across the stereo field
        Pitch,         ///< -12..12 semitones
        RandomPitch,   ///< random spread of the pitch
        PitchQuantize, ///< snap pitches to a scale
        DelaySync,     ///< stored; the delays stay in milliseconds
        Delay,         ///< 0..4000 ms behind the input
        RandomDelay,   ///< 0..2000 ms of random extra delay
        AltDelay,      ///< 0..2000 ms added to every other grain
        Feedback,      ///< the cloud written back into the memory
        FeedbackDelay, ///< 0..4000 ms: how far ahead of the input it is written
        LowCut,        ///< 20..1000 Hz on the cloud
        HighCut,       ///< 1..20 kHz on the cloud; the top lifts the treble slightly
        Mix,           ///< dry/wet
        NumParameters
    };

    /** Grains sounding at once, at most. */
    static constexpr int maxGrains = 8;

    GrainCloud(kxDSP_Parent* parent, kxStreamInfo* info);
    ~GrainCloud() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Grains sounding at present. */
    int activeGrains() const noexcept;
    /** The cloud's high-cut one-pole coefficient. */
    float highCutCoefficient() const noexcept { return highCut; }
    /** Grain length in samples. */
    float grainLengthSamples() const noexcept { return grainLength; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Grain
    {
        float envelope = 0.0f;     ///< idle at 0 or below
        float envelopeStep = 0.0f; ///< attack slope, then the release slope
        float releaseSlope = 0.0f;
        float fraction = 0.0f;
        float halfStep = 0.0f; ///< frames per half sample; negative plays forwards
        float gainLeft = 1.0f;
        float gainRight = 1.0f;
        std::int64_t index = 0; ///< even: the frame's left value
    };

    void startGrain(Grain& grain) noexcept;
    /** One grain's frame, both channels side by side, added into sum. */
    // Both run for every sounding grain at every sample: inlined into process.
    [[gnu::always_inline]] inline void renderGrain(Grain& grain, __m128& sum) noexcept;
    [[gnu::always_inline]] inline void moveHalfStep(Grain& grain) noexcept;
    void refreshGuard() noexcept;
    void applyTiming() noexcept;

    std::unique_ptr<float[]> memory; ///< interleaved frames, then one guard frame
    std::int64_t memoryLength = 0;   ///< L: floats in the ring, the guard not counted
    std::int64_t writeIndex = 0;     ///< even, moves down

    float grainRate = 0.0f;   ///< grains per sample
    float grainLength = 0.0f; ///< samples
    float attackFraction = 0.0f;
    std::int32_t direction = 0;
    float probability = 0.0f;
    float randomPan = 0.0f;
    float pitch = 0.0f; ///< -1..1 for -12..12 semitones
    float randomPitch = 0.0f;
    std::int32_t quantize = 0;
    float delay = 1.0f;             ///< samples + 1
    float randomDelay = 0.0f;       ///< samples
    float altDelay = 0.0f;          ///< samples
    std::int64_t feedbackDelay = 0; ///< memory floats, even
    float feedbackGain = 0.0f;
    float lowCut = 0.0f;
    float highCut = 1.0f;
    float wet = 1.0f;
    float dry = 0.0f;

    float grainClock = 0.0f;
    int nextSlot = 0;
    bool alternate = false;
    float high[2] = {};
    float low[2] = {};
    float band[2] = {}; ///< last sample's band output: the feedback source
    bool rateSync = false;
    bool delaySync = false;
    Grain grains[maxGrains];
};

} // namespace Fenn::Q7M
