#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsplib/core/kxParameterTypeFloat.h"
#include "dspblocks/smoothing/BlockGlide.h"
#include "dspblocks/random/SimpleRandom.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    Makes a stereo input speak: each channel runs through an order-20 all-pole
    vocal-tract lattice whose shape comes from a table of 42 vowel shapes. The place
    in the table is the Vowel parameter plus an LFO (free or tempo-synced, six
    waveforms) plus an offset that follows the input's level; Formant Shift stretches
    the shape and Mix crossfades with the dry signal. Table, envelope and LFO move once
    per control tick (about 0.73 ms); gain and coefficients glide toward the table.

    The lattices' states are sized in setStreamInfo; process allocates nothing.
*/
class TalkBox : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Vowel = 0,  ///< place in the vowel table, "OO" through "OO"
        Formant,    ///< -12..+12: stretches the vocal tract
        LfoSync,    ///< LFO locked to tempo and song position
        LfoRate,    ///< 0.01..10 Hz, or a tempo division when synced
        LfoWave,    ///< "Sine", "Tri", "Saw", "Square", "S&H", "Random"
        LfoDepth,   ///< -100..+100 % of the table
        EnvThresh,  ///< -60..0 dB: level above which the envelope pulls the offset back
        EnvAttack,  ///< 0.1..10 s
        EnvRelease, ///< 0.1..10 s
        EnvDepth,   ///< -100..+100 %: the offset while the input is below the threshold
        Mix,        ///< dry/wet
        NumParameters
    };

    /** LFO waveforms, in menu order. */
    enum Waveform : std::int32_t
    {
        Sine = 0,
        Triangle,
        Saw,
        Square,
        SampleAndHold,
        RandomRamp,
        NumWaveforms
    };

    static constexpr int numVowelRows = 42;
    static constexpr int vowelRowSize = 21; ///< gain, then 20 reflection coefficients
    static constexpr int order = 20;
    /** getData key: the vowel position in use (one float, 0..1). */
    static constexpr std::uint32_t vowelPositionKey = 12;

    /** The Vowel parameter's type: linear 0..1 shown as the vowel it selects. */
    class kxParameterTypeVowel : public kxParameterTypeFloat
    {
    public:
        kxParameterTypeVowel();
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    /** Row 0..41 of the vowel table (gain, then the coefficients); row 0 outside. */
    static const float* vowelRow(int row) noexcept;

    TalkBox(kxDSP_Parent* parent, kxStreamInfo* info);
    ~TalkBox() override;

    /** key 12: the vowel position (4 bytes); other keys give nothing. */
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    /** A synced LFO takes up the new tempo. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    float vowelPosition() const noexcept { return position; }
    float filterGain() const noexcept { return gain; }
    const float* coefficients() const noexcept { return coefficients_; }
    float formantFactor() const noexcept { return formant; }
    std::int32_t tickLength() const noexcept { return tickLength_; }
    /** State sets per lattice: 3 up to 64 kHz, 6 up to 128 kHz, 12 above. */
    std::int32_t latticeSets() const noexcept { return latticeSets_; }
    float lfoIncrement() const noexcept { return lfo.increment; }
    float lfoPhase() const noexcept { return lfo.phase; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void controlTick() noexcept;
    void splatLatticeCoefficients() noexcept;
    float* nextLatticeSet() noexcept;
    /** Both channels of 1 or 2 successive samples (left, right, left, right) through
        their lattices, in place. */
    void runLattices(float* wet, int samples) noexcept;
    float lfoOutput() noexcept;

    std::int32_t tickCountdown = 1;
    std::int32_t tickLength_ = 1;
    std::int32_t latticeSets_ = 3;
    bool highRate = false;
    float gain = 0.0f;
    float coefficients_[order] = {};
    // The two channels' all-pole lattices (on coefficients_ and gain) side by side:
    // latticeSets_ state sets of order + 1 (left, right) pairs, a set per sample in
    // turn, so that every lattice delay spans latticeSets_ samples; then a spare set.
    std::unique_ptr<float[]> latticeStates;
    std::size_t latticeStateCount = 0;
    std::int32_t latticeSet = 0;
    alignas(16) float splatCoefficients[order][4] = {}; // coefficients_, each in four lanes
    float vowel = 0.3f;
    float formant = 1.0f;
    float glide = 0.0f;
    BlockGlide mix;
    float threshold = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    float envelopeDepth = 1e-8f;
    float peak = 0.0f;
    float envelope = 0.0f;
    float lfoDepth = 0.0f;
    double syncRatio = 1.0;
    float position = 0.3f;
    SimpleRandom noise;

    struct Lfo
    {
        std::int32_t waveform = Sine;
        float increment = 0.0f;
        float phase = 0.0f;
        float random = 0.0f;
        float randomStep = 0.0f;
    } lfo;

    std::atomic<float> shownPosition{0.3f}; // for displays, written once per tick
    float displayPosition = 0.3f;           // what getData hands out
};

} // namespace Fenn::Q7M
