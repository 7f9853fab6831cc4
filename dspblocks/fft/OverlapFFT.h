#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    In-place complex FFT of n points stored interleaved (real, imaginary) in 2n floats,
    bin 0 first. It runs the code base's one radix-2 transform (Tamber::Dsp::Fft) and
    is not scaled: a forward then inverse pass multiplies by n. Before an inverse
    pass, when phaseOffsets is given and phaseAmount is above 0, every bin i with
    phaseFirstBin < i < n is turned by phaseOffsets[i] x phaseAmount radians (its
    magnitude kept). n must be a power of two; any other count is left untouched.
*/
void complexFFT(float* data, int n, bool inverse, const float* phaseOffsets = nullptr, int phaseFirstBin = 0,
                float phaseAmount = 0.0f) noexcept;

/**
    The frame engines' window over n points: a raised cosine that, applied twice at
    overlap 3, also supplies the 1/N the unscaled transform pair needs.
*/
void fillFrameWindow(float* window, std::size_t n) noexcept;

/** Writes sqrt(re^2 + im^2) to magnitude and returns the four-quadrant phase in -pi..pi. */
float toPolar(float* magnitude, float im, float re) noexcept;

/** Writes magnitude x sin(phase) to im and magnitude x cos(phase) to re. */
void fromPolar(float* im, float* re, float phase, float magnitude) noexcept;

/**
    The library's short-time Fourier frame engine: cuts a mono stream into windowed
    frames of N points that overlap (up to four in flight), hands each full frame's
    spectrum to processFrame, transforms it back and adds the windowed result into
    the output. The output is the input delayed by N samples, scaled by 3 at overlap 4
    when processFrame changes nothing (the window, applied twice, supplies the 1/N
    the unscaled transform pair needs).

    setup allocates and must run before process (it doubles as a reset); process
    allocates nothing and calls processFrame on the audio thread.
*/
class OverlapFFT
{
public:
    /** The number of frame slots: the largest overlap. */
    static constexpr int maxOverlap = 4;

    OverlapFFT() noexcept;
    virtual ~OverlapFFT();

    OverlapFFT(const OverlapFFT&) = delete;
    OverlapFFT& operator=(const OverlapFFT&) = delete;

    /**
        Frames of frameSize points (a power of two) with overlap frames in flight
        (0..4; 0 makes process write silence). A new size reallocates the window and
        the frames; every call clears the frames and spaces the slots N / overlap
        apart. Answers false and changes nothing for any other size or overlap.
    */
    bool setup(int frameSize, int overlap);

    /**
        Processes numSamples samples from offset: reads input channel 0 and writes the
        same result to output channels 0 and 1 (channel 1 when given). The output may
        be the input.
    */
    void process(const float* const* inputs, float* const* outputs, int numSamples, int offset) noexcept;

    /** Per-bin phase offsets in radians (N floats, owned by the caller), or null for none. */
    void setPhaseOffsets(const float* offsets) noexcept { phaseOffsets_ = offsets; }

    /** Scale of the phase offsets applied before each inverse transform; 0 or less disables them. */
    void setPhaseAmount(float amount) noexcept { phaseAmount_ = amount; }

    /** Only bins above this one receive phase offsets. */
    void setPhaseFirstBin(int bin) noexcept { phaseFirstBin_ = bin; }

    int frameSize() const noexcept { return frameSize_; }
    int overlap() const noexcept { return overlap_; }

protected:
    /**
        Called once per completed frame with its spectrum: N complex values,
        interleaved real then imaginary, bin 0 first, as a forward complexFFT leaves
        them. Change them in place. Runs on the audio thread: no blocking.
    */
    virtual void processFrame(float* frame, int frameSize) noexcept = 0;

    float phaseAmount_ = 0.0f;
    int phaseFirstBin_ = 0;
    const float* phaseOffsets_ = nullptr;

private:
    int frameSize_ = 0;
    int overlap_ = 0;
    std::unique_ptr<float[]> window_;
    std::unique_ptr<float[]> frames_[maxOverlap];
    int positions_[maxOverlap] = {};
};

} // namespace Fenn::Q7M
