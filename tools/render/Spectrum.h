#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Render {

// The long-term spectrum of a stereo signal: the power of Hann-windowed frames of
// 8192 points, half overlapping, averaged over the frames and both channels. Levels
// are in dB relative to a full-scale sine, so a sine of amplitude 1 reads 0 dB at its
// frequency.
class Spectrum
{
public:
    /** Points per frame; bin k is k * sampleRate / frameSize Hz. */
    static constexpr int frameSize = 8192;

    /** The spectrum of the samples (all of them; a short signal is one zero-padded frame). */
    Spectrum(const juce::AudioBuffer<float>& samples, double sampleRate);

    /** The level in dB of the strongest bin between two frequencies (both within 0 .. Nyquist). */
    double peakDecibels(double lowHz, double highHz) const noexcept;

    /** The frequency of bin k. */
    double frequencyOf(int bin) const noexcept { return bin * sampleRate / frameSize; }

    /** The number of bins, 0 .. Nyquist. */
    int numBins() const noexcept { return static_cast<int>(power.size()); }

    /** The level of bin k in dB. */
    double decibelsAt(int bin) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

private:
    std::vector<double> power;
    double sampleRate;
};

} // namespace Render
