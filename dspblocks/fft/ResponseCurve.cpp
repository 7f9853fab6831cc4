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
        const double c = std::cos(3.141592653589793 * i / transformSize);
        response[i] = static_cast<float>(response[i] * c * c);
    }

    std::vector<float> spectrum(2 * transformSize);
    float* re = spectrum.data();
    float* im = spectrum.data() + transformSize;
    Fft::transform(Fft{transformSize, 12}, response.data(), nullptr, re, im, false);

    // dB of every bin, kept in the real half.
    for (std::uint32_t k = 0; k < transformSize; ++k)
    {
        const float magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        re[k] = magnitude < 3.1622776e-8f ? -150.0f : 8.685889f * std::log(magnitude);
    }

    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        float position = frequencyOf(x) * static_cast<float>(transformSize) / sampleRate;
        if (!(position > 0.0f))
            position = 0.0f;
        if (position > static_cast<float>(transformSize - 1))
            position = static_cast<float>(transformSize - 1);
        const auto bin = static_cast<std::uint32_t>(position);
        const float fraction = position - static_cast<float>(bin);
        values[i] = bin + 1 < transformSize ? re[bin] + fraction * (re[bin + 1] - re[bin]) : re[bin];
    }
}

} // namespace Tamber::Dsp
