#pragma once

#include "dsplib/effects/sieve/SoundSieveOverlapFft.h"

namespace Fenn::Q7M {

/**
    The spectral gate's short-time frames for both channels at once: the two real
    channels ride one complex transform (left as the real part, right as the
    imaginary), so each frame costs one forward and one inverse transform instead of
    two of each. The spectra are parted by their symmetry, each channel's engine
    changes its own, and the real part each channel's inverse would give is put back
    together before the one inverse pass.

    Frames of 2048 points, three in flight a third of a frame apart, windowed on the
    way in and out as the library's OverlapFFT does: the output is the input late by
    one frame. Everything is held in the object; process allocates nothing.
*/
class SieveStereoFrames
{
public:
    static constexpr int frameLength = SpectralOverlapFFT::frameLength;
    static constexpr int overlap = 3;

    SieveStereoFrames() noexcept;

    /** Silence in every frame, the slots spaced a third of a frame apart. */
    void reset() noexcept;

    /**
        numSamples samples of each channel through the frames; each completed frame
        goes through engines[0] (left) and engines[1] (right). The outputs may not be
        the inputs.
    */
    void process(const float* const* inputs, float* const* outputs, int numSamples,
                 SpectralOverlapFFT* engines) noexcept;

private:
    void processFrame(float* frame, SpectralOverlapFFT* engines) noexcept;

    alignas(16) float window[frameLength] = {};
    alignas(16) float frames[overlap][2 * frameLength] = {};
    alignas(16) float spectra[2][2 * frameLength] = {};
    int positions[overlap] = {};
};

} // namespace Fenn::Q7M
