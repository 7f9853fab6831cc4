#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The spectral gate's frame engine for one channel: per bin of each 2048-point frame
    it gates quiet components, limits loud ones, smooths the gains with attack and
    release, randomly drops bins ("dissolve"), keeps only bins near the harmonics of a
    note ("harmonize") and restricts all this to a band. It also holds the channel's
    phase turns, which the frames apply before the inverse transform. Its owner writes
    the settings between blocks; processFrame runs on the audio thread inside the
    frames' process (SieveStereoFrames).
*/
class SpectralOverlapFFT
{
public:
    /** Points per frame; the gains are kept for its lower half. */
    static constexpr int frameLength = 2048;
    static constexpr int numBins = frameLength / 2;

    SpectralOverlapFFT() noexcept;
    ~SpectralOverlapFFT();

    SpectralOverlapFFT(const SpectralOverlapFFT&) = delete;
    SpectralOverlapFFT& operator=(const SpectralOverlapFFT&) = delete;

    /** Clears the gains, the drops and the dissolve counter; the next frame starts its
        gains without smoothing. */
    void prepare(float sampleRate);

    /** The band as float indices into the spectrum (2 x bin); a maximum below the
        minimum keeps the two outer bands instead. */
    void setBand(float minIndex, float maxIndex) noexcept
    {
        bandMin = minIndex;
        bandMax = maxIndex;
    }
    /** Powers below minimum are gated, above maximum limited (power ratios; 0 turns the gate off). */
    void setLevels(float minimum, float maximum) noexcept
    {
        minLevel = minimum;
        maxLevel = maximum;
    }
    /** Per-frame smoothing of rising and falling gains (1 follows at once). */
    void setAttack(float coefficient) noexcept { attack = coefficient; }
    void setRelease(float coefficient) noexcept { release = coefficient; }
    /** The chance that a re-roll drops a bin. */
    void setDissolveProbability(float p) noexcept { dissolveProbability = p; }
    float getDissolveProbability() const noexcept { return dissolveProbability; }
    /** Re-rolls per frame, and the counter that triggers them (0..1). */
    void setDissolveRate(float rate) noexcept { dissolveRate = rate; }
    void setDissolveCounter(float counter) noexcept { dissolveCounter = counter; }
    /** Bins keep only when near a harmonic of the fundamental (Hz), by the threshold. */
    void setHarmonize(bool on) noexcept { harmonize = on; }
    void setHarmonicThreshold(float threshold) noexcept { harmonicThreshold = threshold; }
    void setFundamental(float hertz) noexcept { fundamental = hertz; }
    float getFundamental() const noexcept { return fundamental; }

    /** Per-bin phase offsets in radians (frameLength floats, owned by the caller), or null for none. */
    void setPhaseOffsets(const float* offsets) noexcept { phaseOffsets_ = offsets; }
    /** Scale of the phase offsets; 0 or less turns nothing. */
    void setPhaseAmount(float amount) noexcept { phaseAmount_ = amount; }
    /** Only bins above this one are turned. */
    void setPhaseFirstBin(int bin) noexcept { phaseFirstBin_ = bin; }
    const float* phaseOffsets() const noexcept { return phaseOffsets_; }
    float phaseAmount() const noexcept { return phaseAmount_; }
    int phaseFirstBin() const noexcept { return phaseFirstBin_; }

    /**
        One frame's spectrum in place: frameLength complex values, interleaved real
        then imaginary, bin 0 first. Any other frameSize is left as it is.
    */
    void processFrame(float* frame, int frameSize) noexcept;

    /** Bins the last re-roll dropped. */
    int droppedBins() const noexcept;
    /** The gain applied to bin k in the last frame. */
    float appliedGain(int bin) const noexcept { return applied[bin & (numBins - 1)]; }

private:
    float harmonicDistance(float index, float spacing) const noexcept;

    float bandMin = 0.0f;
    float bandMax = 0.0f;
    float minLevel = 0.0f;
    float maxLevel = 1.0f;
    float attack = 1.0f;
    float release = 1.0f;
    float dissolveProbability = 0.0f;
    float dissolveRate = 0.0f;
    float dissolveCounter = 0.0f;
    bool firstFrame = true;
    float power[numBins] = {};
    float gains[numBins] = {};
    float applied[numBins] = {};
    bool dropped[numBins] = {};
    float invSampleRate = 1.0f / 44100.0f;
    float harmonicThreshold = 0.0f;
    bool harmonize = false;
    float fundamental = 220.0f;
    float phaseAmount_ = 0.0f;
    int phaseFirstBin_ = 0;
    const float* phaseOffsets_ = nullptr;
};

} // namespace Fenn::Q7M
