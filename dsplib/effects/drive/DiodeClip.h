#pragma once

#include <cstdint>
#include <vector>

#include "dspblocks/filters/EQBand.h"
#include "dsplib/effects/drive/DiodeSquare.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Turns the input into a hard-clipped square wave: after a high-pass, each channel's
    polarity comes from a slowly smoothed copy of the signal and the square takes the
    signal's envelope as its amplitude (DiodeSquare); output filters band-limit it and
    it is mixed with the dry signal. Optional two-times evaluation per frame reduces
    aliasing.

    The wet path works in two scratch buffers of one block; a call longer than the
    stream's block size is processed in pieces.

    Threads: as every library effect.
*/
class DiodeClip : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        InHP = 0, ///< 200..800 Hz: what lies below does not steer the square
        EnvRate,  ///< how fast the square's amplitude follows the signal
        OutHP,    ///< 1000..4000 Hz
        OutLP,    ///< 1000..12000 Hz
        Wide,     ///< the right wet signal inverted
        Solo,     ///< the wet signal alone
        Oversampling,
        Level, ///< wet level, -100..+12 dB
        NumParameters
    };

    DiodeClip(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Sizes the scratch buffers to the block size, sets a one-second tail, clears the
        filters and the square and re-applies the parameters. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;

    enum Band
    {
        InputA = 0,
        InputB,
        OutputHighpass,
        OutputLowpass,
        NumBands
    };

    void processPiece(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    float normalisedFrequency(float hz) const noexcept { return 2.0f * hz / sampleRate; }

    EQBand bands[NumBands];
    DiodeSquare squarer;
    std::vector<float> scratchLeft;
    std::vector<float> scratchRight;
    std::int32_t pieceLength = 0;
    float wetTarget = 0.0f;
    float wetLevel = 0.0f;
    float dryLevel = 1.0f;
    bool wide = false;
};

} // namespace Fenn::Q7M
