/*
 * Measures how strong each frequency of a signal is, as power averaged over overlapping windowed
 * frames and over the channels. Average collects blocks of any length through add(), and result()
 * scales the sum into a Spectrum; the Spectrum constructor for a whole buffer takes the same path.
 * The decibel methods then read that stored power, where 0 dB is a full-scale sine centred on a
 * bin.
 */
#include "tools/render/FrequencyLevels.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {

// Far below anything a 32-bit float signal holds: silence draws at the floor, not at minus infinity.
constexpr double floorDecibels = -200.0;

// The transform of a real signal mirrors itself above the middle, so the bins from 0 to frameSize
// / 2 hold everything: 5 bins for a frame of 8.
constexpr std::size_t binCount = Spectrum::frameSize / 2 + 1;

} // namespace

Spectrum::Spectrum(const juce::AudioBuffer<float>& samples, double rate) : sampleRate(rate)
{
    Average average(samples.getNumChannels(), rate);
    average.add(samples, samples.getNumSamples());
    power = average.result().power;
}

double Spectrum::decibelsAt(int bin) const noexcept
{
    // A bin out of range reads the nearest valid one, and zero power never reaches the logarithm.
    const double value = power[static_cast<std::size_t>(std::clamp(bin, 0, numBins() - 1))];
    return value > 0.0 ? std::max(floorDecibels, 10.0 * std::log10(value)) : floorDecibels;
}

double Spectrum::peakDecibels(double lowHz, double highHz) const noexcept
{
    // Rounding outwards takes in the bins around both edges, and at least one bin is read. If bins
    // lay 10 Hz apart, 95 to 112 Hz would cover bins 9 to 12.
    const int first = std::clamp(static_cast<int>(std::floor(lowHz * frameSize / sampleRate)), 0, numBins() - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(highHz * frameSize / sampleRate)), first, numBins() - 1);
    double peak = 0.0;
    for (int k = first; k <= last; ++k)
        peak = std::max(peak, power[static_cast<std::size_t>(k)]);
    return peak > 0.0 ? std::max(floorDecibels, 10.0 * std::log10(peak)) : floorDecibels;
}

Spectrum::Average::Average(int numChannels, double rate)
    : channels(numChannels), sampleRate(rate), fft(Tamber::Dsp::Fft::forSize(frameSize)), window(frameSize),
      frame(static_cast<std::size_t>(std::max(0, numChannels)), std::vector<float>(frameSize, 0.0f)),
      power(binCount, 0.0), windowed(frameSize), real(frameSize), imaginary(frameSize)
{
    // A Hann window divided by frameSize, not frameSize - 1, so that windows half a frame apart
    // add up to a constant. Its sum is kept for the scaling in result().
    for (int i = 0; i < frameSize; ++i)
    {
        window[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / frameSize));
        windowSum += window[static_cast<std::size_t>(i)];
    }
}

void Spectrum::Average::add(const juce::AudioBuffer<float>& block, int count)
{
    constexpr int hop = frameSize / 2;
    for (int taken = 0; taken < count;)
    {
        // Takes what still fits in the frame. A partly filled frame waits for the next call, so
        // the block sizes do not change the outcome.
        const int now = std::min(count - taken, frameSize - filled);
        for (int channel = 0; channel < channels; ++channel)
            std::copy_n(block.getReadPointer(channel, taken), now,
                        frame[static_cast<std::size_t>(channel)].begin() + filled);
        filled += now;
        taken += now;
        if (filled < frameSize)
            break;
        // A full frame: its power joins the sum, and its second half starts the next frame.
        addFramePower(power);
        ++frames;
        for (auto& samples : frame)
            std::copy(samples.begin() + hop, samples.end(), samples.begin());
        filled = hop;
    }
}

void Spectrum::Average::addFramePower(std::vector<double>& sum) const
{
    for (const auto& samples : frame)
    {
        for (int i = 0; i < frameSize; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            // add() calls this only with a full frame; the zeros serve result() when the signal is
            // shorter than one.
            windowed[at] = i < filled ? samples[at] * window[at] : 0.0f;
        }
        Tamber::Dsp::Fft::transform(fft, windowed.data(), nullptr, real.data(), imaginary.data(), false);
        // Power is added rather than samples, so channels in opposite phase do not cancel out.
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += static_cast<double>(real[k]) * real[k] + static_cast<double>(imaginary[k]) * imaginary[k];
    }
}

Spectrum Spectrum::Average::result() const
{
    // Works on a copy, so more blocks can be added after a result. Once one frame is complete,
    // samples still waiting in an unfinished frame are left out.
    std::vector<double> average = power;
    std::int64_t count = frames;
    // A signal shorter than a frame is one frame, padded with silence.
    if (count == 0)
    {
        addFramePower(average);
        count = 1;
    }
    // A full-scale sine gives a peak magnitude of windowSum / 2 in its bin.
    const double reference = windowSum * windowSum / 4.0;
    // The lower limit of 1 keeps the divisor above zero for a buffer without channels. A
    // full-scale sine in one of two channels averages to 0.5, about -3 dB.
    const double divisor = static_cast<double>(count) * std::max(1, channels);
    for (double& bin : average)
        bin /= divisor * reference;
    return Spectrum(std::move(average), sampleRate);
}

} // namespace Render
