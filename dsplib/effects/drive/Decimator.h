#pragma once

#include <cstdint>

#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/oscillators/SampleHistory16.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    Bit crusher and sample-rate reducer: holds samples at a lower rate, quantises them
    to a coarse word, and can clip, rectify and randomly modulate the held values. The
    hold rate follows an LFO (free or locked to the tempo) and an envelope of the input.

    The anti-alias mode replaces the plain staircase by a band-limited one without
    oversampling: a pre-filter tuned to the hold rate, each held step placed at its
    exact sub-sample time as a 16-tap impulse from the shared band-limited impulse table
    (summed by a leaky integrator), and a post-filter. Rate, LFO and envelope work once
    per control interval of about 0.73 ms.
*/
class Decimator : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them; the last one is hidden. */
    enum Parameter : std::int32_t
    {
        BitDepth = 0, ///< word length, 1..16 bit (squared law)
        Clip,         ///< drive into a hard clip, 0..40 dB
        Rectify,      ///< 50 %: half-wave, 100 %: full-wave at double amplitude
        Noise,        ///< random level modulation of each held sample
        SampleRate,   ///< hold rate, 500 Hz .. 50 kHz
        AntiAlias,    ///< band-limited steps instead of the plain staircase
        PreFilter,    ///< pre-filter corner as a share of the hold rate
        PostFilter,   ///< post-filter corner as a share of the hold rate
        LfoSync,      ///< the LFO rate becomes a tempo division
        LfoRate,      ///< 0.01..10 Hz, or a division when synced
        LfoWave,      ///< Sine, Tri, Saw, Square, Morse, S&H, Random
        LfoDepth,     ///< how far the LFO moves the hold rate, up to 100 times either way
        EnvAttack,    ///< input envelope attack, 0.1..10 s
        EnvRelease,   ///< input envelope release
        EnvDepth,     ///< how far the envelope moves the hold rate, up to 10000 times either way
        Mix,          ///< dry/wet
        DcBias,       ///< offset of the quantiser grid, in steps (hidden)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 16;

    Decimator(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Decimator() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The hold period in samples in force (1 .. sample rate / 440). */
    float holdPeriod() const noexcept { return period; }
    /** The LFO phase, 0..1. */
    float lfoPhase() const noexcept { return oscillator.phase; }
    /** The samples between control updates. */
    std::int32_t controlInterval() const noexcept { return interval; }

private:
    void applyParameter(std::int64_t index, float value) override;
    /** DcBias is stored without an event: the grid offset is an owner's fine adjustment. */
    Announce announcement(std::int64_t index, float) override
    {
        return index == DcBias ? Announce::Never : Announce::BeforeApplying;
    }

    struct Oscillator
    {
        std::int32_t wave = 0;
        float increment = 0.0f; ///< per control update
        float phase = 0.0f;
        float random = 0.0f;
        float delta = 0.0f;

        /** One step per control update: the wave's value, 0..1. */
        float step() noexcept;
    };

    struct Channel
    {
        float output = 0.0f; ///< the held sample, or the step integrator in anti-alias mode
        float previousFiltered = 0.0f;
        float previousQuantised = 0.0f;
        float dc = 0.0f;
        float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f, previousA2 = 0.0f; ///< pre-filter
        float c1 = 0.0f, c2 = 0.0f, d1 = 0.0f, d2 = 0.0f, previousC2 = 0.0f; ///< post-filter
        SampleHistory16 ring;
    };

    void updateIncrement() noexcept;
    void controlUpdate() noexcept;
    template <bool Clipping>
    float heldValue(float x, float noiseDraw, float scaleFactor) const noexcept;
    /** The values heldValue and the output mix read, spread over the lanes. */
    using Pair = VSimd<float, 2>;
    struct HeldLanes
    {
        Pair clipGain, noise, clipHalf, scale, offset, step, rectify, mix;
    };
    HeldLanes heldLanes() const noexcept;
    /** heldValue of the left and right values in the first two elements, at the full scale. */
    template <bool Clipping>
    static Pair heldPair(Pair x, Pair noiseDraw, const HeldLanes& lanes) noexcept;
    void clearFilterStates() noexcept;
    template <bool Clipping>
    void processPlain(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
                      bool gliding) noexcept;
    template <bool Clipping>
    void processAntiAliased(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
                            bool gliding) noexcept;
    void advanceGlides() noexcept;
    void updateFilterFactors() noexcept;

    std::int32_t interval = 32;
    std::int32_t countdown = 1;

    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float envelopeDepth = 0.0f;
    float peak = 0.0f;
    float envelope = 0.0f;

    float lfoDepth = 0.0f;
    double cyclesPerBeat = 1.0;
    Oscillator oscillator;

    BlockSmoothedValue mix;
    BlockSmoothedValue scale;
    BlockSmoothedValue rectify;
    BlockSmoothedValue clipGain;
    BlockSmoothedValue clipHalfReciprocal;
    float quantiserStep = 0.25f;
    float roundingOffset = 100.0f;
    float noise = 0.0f;

    float holdPhase = 0.5f;
    float logPeriod = 0.0f;
    float period = 1.0f;
    float maxPeriod = 1.0f;
    float invPeriod = 1.0f;

    Channel left;
    Channel right;
    float dcCoefficient = 0.0f;

    bool antiAlias = false;
    float preFactor = 3.2f;
    float postFactor = 3.2f;
    float pre = 1.0f, pre2 = 1.7f, post = 1.0f, post2 = 1.7f; ///< filter coefficients of the block
};

} // namespace Fenn::Q7M
