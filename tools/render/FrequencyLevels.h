#pragma once

#include "dspblocks/fft/Fft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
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

    class Average;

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
    Spectrum(std::vector<double> averagePower, double rate) : power(std::move(averagePower)), sampleRate(rate) {}

    std::vector<double> power;
    double sampleRate;
};

// The spectrum of a signal that arrives block by block: it keeps one frame of each
// channel and the running sum of the frames' power, so a signal of any length takes
// the same memory, and gives the same spectrum as the whole signal at once.
class Spectrum::Average
{
public:
    Average(int numChannels, double sampleRate);

    /** Takes the next frames of the signal (the block's first numChannels channels, from sample 0). */
    void add(const juce::AudioBuffer<float>& block, int frames);

    /** The spectrum of everything added. */
    Spectrum result() const;

private:
    /** Adds the power of the frame as it stands (zero beyond what is filled) to sum. */
    void addFramePower(std::vector<double>& sum) const;

    int channels;
    double sampleRate;
    Tamber::Dsp::Fft fft;
    std::vector<float> window;
    double windowSum = 0.0;
    std::vector<std::vector<float>> frame; ///< per channel, the samples of the frame being filled
    int filled = 0;
    std::int64_t frames = 0;
    std::vector<double> power;
    mutable std::vector<float> windowed, real, imaginary;
};

} // namespace Render
