#pragma once

#include <cstdint>
#include <memory>

#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A guitar or bass amplifier with its speaker cabinet: two soft-clipping drive stages
    with a top boost and a bias for asymmetric clipping, a clean-headroom third stage,
    a three-band tone stack (Bass, Mid with Mid Freq, Treble), the output level, and a
    cabinet chosen from eleven voicings. Each voicing writes twelve hidden parameters:
    a low cut, a mid band with its shelf, two comb delays of up to 10 ms and a high
    resonance, and a trim. Mono or stereo.

    Registered as an effect that also takes MIDI (it handles none itself). The comb
    line is sized in setStreamInfo; process allocates nothing.
*/
class AmpSimulator : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; 11 to 22 are hidden, set by CabModel. */
    enum Parameter : std::int32_t
    {
        Drive = 0, ///< 0..11
        SoftClip,  ///< moves the drive from the clean third stage into the clipping stages
        TopBoost,  ///< treble into the second stage
        Bias,      ///< DC bias for asymmetric clipping
        Bass,      ///< -12..+12 dB
        Mid,       ///< -12..+12 dB
        MidFreq,   ///< 250 Hz .. 4 kHz
        Treble,    ///< -12..+12 dB
        Output,    ///< -12..+12 dB
        CabModel,  ///< D.I., Brit, 1x8", 1x12", 2x10", 2x12", 4x10", 4x12", 1x15" Bass, 4x10" Bass, Radio
        Stereo,    ///< Mono (the left input, on both outputs) or Stereo
        LowF,      ///< cabinet low cut corner
        LowQ,      ///< its resonance
        MidF,      ///< cabinet mid band corner
        MidQ,      ///< its resonance
        MidG,      ///< mid band gain
        MidShelf,  ///< the band's shelf gain
        Comb1,     ///< first comb delay: 10 ms at 0, one sample at 100 %
        Comb2,     ///< second comb delay, as a share less than the first
        CombMix,   ///< comb level, -12..+12
        HighF,     ///< cabinet high resonance corner
        HighQ,     ///< its resonance
        Trim,      ///< the cabinet's level (linear, despite its dB scale)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 11;
    static constexpr std::int32_t numCabinets = 11;

    AmpSimulator(kxDSP_Parent* parent, kxStreamInfo* info);
    ~AmpSimulator() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The two comb delays in samples. */
    std::int32_t combDelayA() const noexcept { return delayA; }
    std::int32_t combDelayB() const noexcept { return delayB; }
    /** Frames of the comb line: a hundredth of the rate, plus one. */
    std::int32_t combLineFrames() const noexcept { return lineFrames; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** The states of one lane. */
    struct Lane
    {
        float f1 = 0.0f, a1 = 0.0f, t1 = 0.0f, t2 = 0.0f, f2 = 0.0f, a2 = 0.0f;
        float lowCut = 0.0f, bass = 0.0f, m1 = 0.0f, m2 = 0.0f, r1 = 0.0f, r2 = 0.0f;
        float cm1 = 0.0f, cm2 = 0.0f, previous = 0.0f, z1 = 0.0f, z2 = 0.0f, lc1 = 0.0f, lc2 = 0.0f;
    };

    void updateDrive() noexcept;
    void updateCombs() noexcept;
    void updateHigh() noexcept;
    void updateOutput() noexcept;
    void restartLanes() noexcept;
    void settleGlides() noexcept;
    float bandCoefficient(float hz, float dampingScale) const noexcept;

    // Drive.
    BlockSmoothedValue gain;             ///< G
    BlockSmoothedValue driveCoefficient; ///< kD
    BlockSmoothedValue level3;
    BlockSmoothedValue cubic3;
    BlockSmoothedValue top;
    BlockSmoothedValue outputGain;
    float limit3 = 10000.0f;
    float driveLimit = 1.0f; ///< E
    float biasTarget = 0.1f;
    float bias = 0.1f;

    // Tone stack.
    float bassGain = -1.0f;
    float bassCoefficient = 0.0f;
    float midGain = 0.0f;
    float midCoefficient = 0.0f;
    float trebleCoefficient = 0.0f;
    bool stereo = true;

    // Cabinet.
    float lowCoefficient = 0.0f, lowDamping = 2.0f;
    float midFCoefficient = 0.0f, midDamping = 2.0f;
    float midBandGain = 0.0f, shelfGain = 0.0f;
    float combMix = 0.0f;
    float highCoefficient = 0.0f;
    float k60 = 0.0f, k5500 = 0.0f;
    std::int32_t delayA = 1, delayB = 1;

    std::unique_ptr<float[]> line; ///< two lanes per frame
    std::int32_t lineFrames = 0;
    std::int32_t writePosition = 0;
    Lane left, right;
};

} // namespace Fenn::Q7M
