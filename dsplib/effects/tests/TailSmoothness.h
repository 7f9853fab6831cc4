#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dspblocks/fft/Fft.h"

// How smooth a reverb's tail is, measured as a listener hears a ringing one: by how far
// the tail's spectrum peaks above its mean within each third of an octave (a few comb
// modes standing out ring as pitches; decaying noise is the smooth end), and by how soon
// its echoes grow dense enough to pass for noise (the normalised echo density).
namespace TestSupport {

/**
    The mean over the third-octave bands centred from 125 Hz to 8 kHz of each band's
    peak power over its mean power, in dB, in the spectrum of `length` seconds of the
    response from `start` on (Hann windowed, zero padded to a power of two).
*/
inline double bandPeakToMean(const std::vector<float>& response, double sampleRate, double start, double length)
{
    const auto first = static_cast<std::size_t>(start * sampleRate);
    const auto count = static_cast<std::size_t>(length * sampleRate);
    std::uint32_t size = 1;
    while (size < count)
        size *= 2;
    std::vector<float> re(size, 0.0f);
    std::vector<float> outRe(size);
    std::vector<float> outIm(size);
    for (std::size_t i = 0; i < count && first + i < response.size(); ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(count));
        re[i] = static_cast<float>(response[first + i] * hann);
    }
    Tamber::Dsp::Fft::transform(Tamber::Dsp::Fft::forSize(size), re.data(), nullptr, outRe.data(), outIm.data(), false);
    const double binHz = sampleRate / static_cast<double>(size);
    double sum = 0.0;
    int bands = 0;
    for (int k = -12; k <= 6; ++k) // 125 Hz .. 8 kHz around 1 kHz
    {
        const double centre = 1000.0 * std::pow(2.0, k / 3.0);
        const auto low = static_cast<std::size_t>(std::ceil(centre * std::pow(2.0, -1.0 / 6.0) / binHz));
        const auto high = static_cast<std::size_t>(std::floor(centre * std::pow(2.0, 1.0 / 6.0) / binHz));
        double peakPower = 0.0;
        double total = 0.0;
        for (std::size_t b = low; b <= high; ++b)
        {
            const double power = static_cast<double>(outRe[b]) * outRe[b] + static_cast<double>(outIm[b]) * outIm[b];
            peakPower = std::max(peakPower, power);
            total += power;
        }
        const double mean = total / static_cast<double>(high - low + 1);
        if (mean > 0.0)
        {
            sum += 10.0 * std::log10(peakPower / mean);
            ++bands;
        }
    }
    return bands > 0 ? sum / bands : 0.0;
}

/**
    The seconds from the response's start until its normalised echo density first reaches
    `density`: over a window of 20 ms centred there, the share of samples farther from 0
    than the window's standard deviation, over the share a Gaussian noise has
    (erfc(1 / sqrt 2)), in steps of a millisecond. Infinity when it never does.
*/
inline double timeToEchoDensity(const std::vector<float>& response, double sampleRate, double density)
{
    const auto half = static_cast<std::size_t>(0.01 * sampleRate);
    const auto step = static_cast<std::size_t>(0.001 * sampleRate);
    const double gaussianShare = std::erfc(1.0 / std::sqrt(2.0));
    for (std::size_t centre = half; centre + half < response.size(); centre += step)
    {
        double power = 0.0;
        for (std::size_t i = centre - half; i < centre + half; ++i)
            power += static_cast<double>(response[i]) * response[i];
        const double deviation = std::sqrt(power / static_cast<double>(2 * half));
        if (deviation == 0.0)
            continue;
        std::size_t outside = 0;
        for (std::size_t i = centre - half; i < centre + half; ++i)
            outside += std::fabs(response[i]) > deviation ? 1 : 0;
        if (static_cast<double>(outside) / static_cast<double>(2 * half) / gaussianShare >= density)
            return static_cast<double>(centre) / sampleRate;
    }
    return INFINITY;
}

} // namespace TestSupport
