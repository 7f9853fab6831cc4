#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A phase-vocoder pitch shifter for up to an octave up or down: every 2048-point
    frame (overlap 4, a frame every 512 samples) is analysed into per-bin magnitudes
    and true frequencies, each bin is moved to its scaled frequency, and the phases are
    accumulated for resynthesis. Mono: it shifts input channel 0 and writes the result
    to both outputs, 2048 samples late.

    The frames run as the library's frame engine (OverlapFFT) runs them, with the same
    window and forward transform; the shifted spectrum fills only the lower half of
    the bins and only the real part comes back, so the inverse is a half-size transform.

    The frames are allocated in setStreamInfo; process allocates nothing.
*/
class PitchShift : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Shift = 0, ///< -12..+12 semitones
        NumParameters
    };

    static constexpr int frameLength = 2048;
    static constexpr int overlapFactor = 4;
    static constexpr int numBins = frameLength / 2;

    PitchShift(kxDSP_Parent* parent, kxStreamInfo* info);
    ~PitchShift() override;

    /** Resets the frame engine and every bin; the next frame is a first frame and the
        ratio starts at its target. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The ratio the parameter asks for (0.5..2) and the one in use, which moves a
        tenth of the way there per frame. */
    float targetRatio() const noexcept { return target; }
    float smoothedRatio() const noexcept { return smoothed; }
    /** The measured frequency of analysis bin k, in bins. */
    float binFrequency(int k) const noexcept { return frequency[static_cast<std::size_t>(k)]; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** Analysis, bin shifting and resynthesis of one frame's spectrum, in place. */
    void shiftFrame(float* frame) noexcept;
    /** A completed frame: forward transform of its windowed input, shiftFrame, and the
        real output in place of the input. */
    void transformFrame(float* frame) noexcept;

    std::unique_ptr<float[]> window; // frameLength points
    // Each slot's frameLength real samples: the windowed input while it fills, with the
    // last frame's output read out ahead of it.
    std::unique_ptr<float[]> frames;
    std::unique_ptr<float[]> spectrum; // frameLength complex points, the transforms' work
    std::unique_ptr<float[]> folded;   // the half-size inverse's numBins complex points
    std::unique_ptr<float[]> twiddles; // e^(2 pi i k / frameLength), k < numBins
    // Bit-reversed indices of the two transform sizes: the points go straight to
    // where the butterflies want them.
    std::unique_ptr<std::uint16_t[]> reversed;
    std::unique_ptr<std::uint16_t[]> reversedHalf;
    int positions[overlapFactor] = {};
    bool firstFrame = true;
    float target = 1.0f;
    float smoothed = 1.0f;
    std::array<float, numBins> magnitude{};
    std::array<float, numBins> analysisPhase{};
    std::array<float, numBins> frequency{};
    std::array<float, numBins> synthesisPhase{};
    std::array<float, numBins> framePhase{}; // this frame's analysis phases, before they are tracked
};

} // namespace Fenn::Q7M
