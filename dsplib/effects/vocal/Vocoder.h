#pragma once

#include <array>
#include <cstdint>

#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/simd/VSimd.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/filters/LatticeFilter.h"

namespace Fenn::Q7M {

/**
    Imposes the spectral envelope of one input channel (the modulator, a voice) on the
    other (the carrier, a synthesizer) and writes the result to both outputs. Two
    engines: "Digital" analyses 720-tick frames of the modulator by linear prediction
    and filters the carrier through the all-pole lattice it gives (the vocoded part is
    720 ticks late); "Analog" is a bank of 4 to 24 band-pass pairs with envelope
    followers. Both run one tick every F samples (F = fs / 22000, at least 1) on the
    low band of a crossover; the high bands and the dry inputs are mixed back at the
    full rate.

    The lattice's states are sized in setStreamInfo; process allocates nothing.
*/
class Vocoder : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Modulator = 0, ///< which input is the modulator: "Left" or "Right"
        Mode,          ///< "Digital" or "Analog"
        Bands,         ///< 4..24 bands of the analog bank
        LowBand,       ///< 50..800 Hz: the lowest band
        HighBand,      ///< 2..8 kHz: the highest band
        LogLin,        ///< band spacing from geometric to linear
        Resonance,     ///< narrower bands
        Attack,        ///< envelope attack
        Release,       ///< envelope release; from 99 % the envelopes hold
        Formant,       ///< -12..+12: shifts the modulator's formants
        ModMix,        ///< dry modulator
        ModHigh,       ///< the modulator's high band
        VocMix,        ///< the vocoded signal
        VocHigh,       ///< the carrier's high band shaped by the modulator's
        CarMix,        ///< dry carrier
        NumParameters
    };

    static constexpr int maxBands = 24; // a multiple of 4: the bank runs four bands at a time
    static constexpr int frameLength = 720;
    static constexpr int lpcOrder = 48;

    Vocoder(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Vocoder() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Samples per engine tick: 1 up to 43999 Hz, 2 at 44.1 and 48 kHz, 4 at 88.2 and
        96 kHz, 8 at 176.4 and 192 kHz. */
    std::int32_t decimationFactor() const noexcept { return decimation; }
    bool isDigital() const noexcept { return digital != 0; }
    /** The bands the analog bank runs. */
    std::int32_t activeBands() const noexcept { return activeBands_; }
    /** The modulator frequency ratio of Formant Shift: 2^(-v/12). */
    float formantRatio() const noexcept { return formantRatio_; }
    /** Values the last digital analysis worked on (720 without Formant Shift). */
    std::int32_t analysedLength() const noexcept { return analysedLength_; }
    /** Frame entries still to clear after a switch to Analog, and bands after one to Digital. */
    std::int32_t frameEntriesToClear() const noexcept { return frameClearCount; }
    std::int32_t bandsToClear() const noexcept { return bandClearCount; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** The analog bank, one array per field so that four bands fill an SSE register:
        a band-pass pair on each side (carrier c1, modulator c2) and the envelope. */
    struct alignas(16) BandBank
    {
        float c1[maxBands], c1b[maxBands], c2[maxBands], c2b[maxBands];       // carrier, modulator
        float bp1[maxBands], lp1[maxBands], bp2[maxBands], lp2[maxBands];     // the carrier's pair
        float mbp1[maxBands], mlp1[maxBands], mbp2[maxBands], mlp2[maxBands]; // the modulator's
        float envelope[maxBands];
    };

    void layoutBands() noexcept;
    void clearBand(int index) noexcept;
    void clearFrameEntry(int index) noexcept;
    float digitalTick(float modulatorLow, float carrierLow) noexcept;
    float analogTick(float modulatorLow, float carrierLow) noexcept;
    void analyseFrame(float* modulatorFrame, float* carrierFrame) noexcept;
    void loadInputCrossovers() noexcept;
    template <bool Digital>
    void run(const float* modulator, const float* carrier, float* outL, float* outR, std::int64_t numSamples) noexcept;

    std::int32_t digital = 0;
    std::int32_t requestedBands = 14;
    std::int32_t activeBands_ = 0;
    bool dirty = true;
    std::int32_t modulatorChannel = 0;
    float lowOmega = 0.0f;
    float highOmega = 0.0f;
    float blend = 0.0f;
    float damping = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    float formantRatio_ = 1.0f;
    float bandGain = 0.0f;
    float modulatorMix = 0.0f;
    float modulatorHigh = 0.0f;
    float highEnvelope = 0.0f;
    float vocoderMix = 0.0f;
    float vocoderHigh = 0.0f;
    float carrierMix = 0.0f;
    std::int32_t tickCountdown = 1;
    std::int32_t decimation = 1;
    float dcTracker = 0.0f;
    float dcCoefficient = 0.0f;
    float heldOutput = 0.0f;
    float previousCarrierLow = 0.0f;
    float previousModulatorLow = 0.0f;
    float alternatingOffset = 1e-8f;
    // The two input crossovers keep only their coefficients; they run as the lanes of
    // inputCrossovers (0 the modulator, 1 the carrier), which holds the histories.
    BandSplitter carrierCrossover;
    BandSplitter modulatorCrossover;
    BandSplitterState<VSimd<double, 2>> inputCrossovers;
    BandSplitter outputCrossover;
    BandBank bands{};
    // The bank's damping, attack and release, the same for every band.
    float bandDamping = 0.0f;
    float bandAttack = 0.0f;
    float bandRelease = 0.0f;
    std::array<float, frameLength> carrierA{};
    std::array<float, frameLength> carrierB{};
    std::array<float, frameLength> modulatorA{};
    std::array<float, frameLength> modulatorB{};
    std::array<float, frameLength> window{};
    std::array<float, 2 * frameLength> resampled{};
    std::int32_t positionA = 0;
    std::int32_t positionB = frameLength / 2;
    std::int32_t analysedLength_ = 0;
    LatticeFilter lattice;
    float latticeCoefficients[lpcOrder] = {};
    float latticeGain = 0.0f;
    std::int32_t bandClearCount = 0;
    std::int32_t frameClearCount = 0;
};

} // namespace Fenn::Q7M
