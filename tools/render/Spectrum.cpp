/*
 * Turns a whole audio buffer into one averaged power spectrum on construction, then answers level
 * queries from it. The constructor leaves each bin as power relative to a full-scale sine, so the
 * queries only pick bins and convert them to dB. Nothing changes the stored bins afterwards.
 */
#include "tools/render/Spectrum.h"

#include "dspblocks/fft/Fft.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {

// Far below anything a 32-bit float signal holds: silence draws at the floor, not at minus infinity.
constexpr double floorDecibels = -200.0;

} // namespace

Spectrum::Spectrum(const juce::AudioBuffer<float>& samples, double rate)
    : power(frameSize / 2 + 1, 0.0), sampleRate(rate)
{
    const auto fft = Tamber::Dsp::Fft::forSize(frameSize);
    std::vector<float> window(frameSize);
    double windowSum = 0.0;
    for (int i = 0; i < frameSize; ++i)
    {
        // Dividing by frameSize rather than frameSize - 1 makes the window periodic: copies half a
        // frame apart add up to 1, so samples in the overlap weigh equally.
        window[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / frameSize));
        windowSum += window[static_cast<std::size_t>(i)];
    }

    std::vector<float> frame(frameSize);
    std::vector<float> real(frameSize);
    std::vector<float> imaginary(frameSize);
    const int length = samples.getNumSamples();
    const int hop = frameSize / 2;
    int frames = 0;
    // The test for start == 0 lets a signal shorter than a frame through once, so frames is at
    // least 1 and the division below is defined.
    for (int start = 0; start == 0 || start + frameSize <= length; start += hop)
    {
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        {
            const float* data = samples.getReadPointer(channel);
            for (int i = 0; i < frameSize; ++i)
            {
                const int at = start + i;
                frame[static_cast<std::size_t>(i)] = at < length ? data[at] * window[static_cast<std::size_t>(i)] : 0.0f;
            }
            Tamber::Dsp::Fft::transform(fft, frame.data(), nullptr, real.data(), imaginary.data(), false);
            for (std::size_t k = 0; k < power.size(); ++k)
                power[k] += static_cast<double>(real[k]) * real[k] + static_cast<double>(imaginary[k]) * imaginary[k];
        }
        ++frames;
    }
    // A full-scale sine gives a peak magnitude of windowSum / 2 in its bin.
    const double reference = windowSum * windowSum / 4.0;
    // The average spans the channels too: a full-scale sine in only one of two reads about -3 dB.
    const double count = static_cast<double>(frames) * std::max(1, samples.getNumChannels());
    for (double& bin : power)
        bin /= count * reference;
}

double Spectrum::decibelsAt(int bin) const noexcept
{
    const double value = power[static_cast<std::size_t>(std::clamp(bin, 0, numBins() - 1))];
    return value > 0.0 ? std::max(floorDecibels, 10.0 * std::log10(value)) : floorDecibels;
}

double Spectrum::peakDecibels(double lowHz, double highHz) const noexcept
{
    // The edges round outwards: at 48 kHz, 1000 to 2000 Hz gives 170.7 and 341.3, so bins 170 to
    // 342 are searched. last is never below first, so a narrow band still has a bin.
    const int first = std::clamp(static_cast<int>(std::floor(lowHz * frameSize / sampleRate)), 0, numBins() - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(highHz * frameSize / sampleRate)), first, numBins() - 1);
    double peak = 0.0;
    for (int k = first; k <= last; ++k)
        peak = std::max(peak, power[static_cast<std::size_t>(k)]);
    return peak > 0.0 ? std::max(floorDecibels, 10.0 * std::log10(peak)) : floorDecibels;
}

} // namespace Render
