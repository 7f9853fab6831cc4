#include "modules/filters/formant/BiquadBank.h"

#include <algorithm>

namespace Znt::Vowel {

void BiquadBank::init(float rate, int bandCount) noexcept
{
    count = std::clamp(bandCount, 0, maxBands);
    sampleRate = rate;
    for (int i = 0; i < maxBands; ++i)
    {
        Band& b = band(i);
        b = Band{};
        b.setSampleRate(rate);
        b.setDenormalGuard(1e-24f);
        enabled[static_cast<std::size_t>(i)] = false;
        gains[static_cast<std::size_t>(i)] = 1.0f;
    }
}

void BiquadBank::setSampleRate(float rate)
{
    sampleRate = rate;
    for (int i = 0; i < count; ++i)
        band(i).setSampleRate(rate);
}

void BiquadBank::clear() noexcept
{
    for (Band& b : bands)
        b.clear();
}

void BiquadBank::enableAll() noexcept
{
    for (int i = 0; i < count; ++i)
        setEnabled(i, true);
}

void BiquadBank::processAdd(const float* inL, const float* inR, float* outL, float* outR, int frames) noexcept
{
    for (int i = 0; i < count; ++i)
        if (isEnabled(i))
            band(i).processAdd(inL, inR, outL, outR, frames, getGain(i));
}

float BiquadBank::processSample(float x) noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        if (isEnabled(i))
            sum += getGain(i) * band(i).process(x, 0);
    return sum;
}

} // namespace Znt::Vowel
