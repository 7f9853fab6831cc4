#pragma once

#include <array>
#include <cstdint>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/shared/OverlapFFT.h"

namespace Fenn::Q7M {

/**
    A phase-vocoder pitch shifter for up to an octave up or down: every 2048-point
    frame (overlap 4, a frame every 512 samples) is analysed into per-bin magnitudes
    and true frequencies, each bin is moved to its scaled frequency, and the phases are
    accumulated for resynthesis. Mono: it shifts input channel 0 and writes the result
    to both outputs, 2048 samples late.

    The frame engine is sized in setStreamInfo; process allocates nothing.
*/
class PitchShift : public Q7Effect, private OverlapFFT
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
    void setParameter(std::int64_t index, float value) override;

    using Q7Effect::processFrame;

    /** The ratio the parameter asks for (0.5..2) and the one in use, which moves a
        tenth of the way there per frame. */
    float targetRatio() const noexcept { return target; }
    float smoothedRatio() const noexcept { return smoothed; }
    /** The measured frequency of analysis bin k, in bins. */
    float binFrequency(int k) const noexcept { return frequency[static_cast<std::size_t>(k)]; }

protected:
    /** The frame engine's callback: analysis, bin shifting and resynthesis in place. */
    void processFrame(float* frame, int frameSize) noexcept override;

private:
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
