/*
 * Turns an impulse response into a decibel curve sampled at the caller's frequencies. The response
 * is faded in place, transformed once into a table of decibels per bin, and that table is then
 * read between bins for each element of values, whose size sets the number of points.
 */
#include "dspblocks/fft/ResponseCurve.h"

#include "dspblocks/fft/Fft.h"

#include <cassert>
#include <cmath>

namespace Tamber::Dsp {

namespace {

constexpr std::uint32_t transformSize = 4096;
constexpr std::uint32_t windowedLength = 2048;

} // namespace

void computeResponseCurve(std::vector<float>& response, std::vector<float>& values,
                          const std::function<float(float)>& frequencyOf, float sampleRate)
{
    assert(response.size() == transformSize);
    response.resize(transformSize, 0.0f);
    for (std::uint32_t i = 0; i < windowedLength; ++i)
    {
        // Weights fall from 1 at sample 0 through 0.5 at 1024 to nearly 0 at 2047; later samples
        // keep their value.
        const double c = std::cos(3.141592653589793 * i / transformSize);
        response[i] = static_cast<float>(response[i] * c * c);
    }

    std::vector<float> decibels;
    spectrumDecibels(response, decibels);

    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        // Hertz become a fractional bin: 12000 at a sample rate of 48000 gives 1024.
        values[i] = decibelsAt(decibels, frequencyOf(x) * static_cast<float>(transformSize) / sampleRate);
    }
}

void spectrumDecibels(const std::vector<float>& response, std::vector<float>& decibels)
{
    assert(response.size() == transformSize);
    std::vector<float> imaginary(transformSize);
    decibels.resize(transformSize);
    float* re = decibels.data();
    float* im = imaginary.data();
    // The 12 is log2 of transformSize and must change with it. The real output lands in decibels,
    // so that vector must not be response itself.
    Fft::transform(Fft{transformSize, 12}, response.data(), nullptr, re, im, false);
    for (std::uint32_t k = 0; k < transformSize; ++k)
    {
        const float magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        // The floor, 10^-7.5, is -150 dB and keeps zero away from the logarithm; 8.685889 is 20 /
        // ln 10.
        re[k] = magnitude < 3.1622776e-8f ? -150.0f : 8.685889f * std::log(magnitude);
    }
}

float decibelsAt(const std::vector<float>& decibels, float position) noexcept
{
    if (decibels.empty())
        return -150.0f;
    const auto last = static_cast<std::uint32_t>(decibels.size() - 1);
    // The negated test also sends NaN to bin 0, before the cast to an integer.
    if (!(position > 0.0f))
        position = 0.0f;
    if (position > static_cast<float>(last))
        position = static_cast<float>(last);
    const auto bin = static_cast<std::uint32_t>(position);
    const float fraction = position - static_cast<float>(bin);
    const float lower = decibels[bin];
    // The last bin has no upper neighbour to read.
    return bin < last ? lower + fraction * (decibels[bin + 1] - lower) : lower;
}

} // namespace Tamber::Dsp
