#include "dsplib/effects/sieve/SoundSieveOverlapFft.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

// What a gated or dropped bin keeps.
constexpr float closedGain = 1e-8f;

// The distance of a bin at or below the fundamental: the search starts at the second
// harmonic.
constexpr float belowFundamental = 10000.0f;

} // namespace

SpectralOverlapFFT::SpectralOverlapFFT() noexcept = default;

SpectralOverlapFFT::~SpectralOverlapFFT() = default;

void SpectralOverlapFFT::prepare(float sampleRate)
{
    std::fill(std::begin(power), std::end(power), 1.0f);
    std::fill(std::begin(gains), std::end(gains), 1.0f);
    std::fill(std::begin(applied), std::end(applied), 1.0f);
    std::fill(std::begin(dropped), std::end(dropped), false);
    dissolveCounter = 0.0f;
    invSampleRate = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
    firstFrame = true;
}

int SpectralOverlapFFT::droppedBins() const noexcept
{
    return static_cast<int>(std::count(std::begin(dropped), std::end(dropped), true));
}

float SpectralOverlapFFT::harmonicDistance(float j, float e) const noexcept
{
    if (!(j > e) || !(e > 0.0f))
        return belowFundamental;
    // The nearest of the multiples 2e, 3e, ... up to the first at or above j.
    const float n = std::max(2.0f, std::ceil(j / e));
    float d = n * e - j;
    if (n - 1.0f >= 2.0f)
        d = std::min(d, j - (n - 1.0f) * e);
    return d;
}

void SpectralOverlapFFT::processFrame(float* frame, int frameSize) noexcept
{
    if (frameSize != frameLength)
        return;
    float up = attack;
    float down = release;
    if (firstFrame)
    {
        // The first frame after a reset takes its gains at once.
        up = down = 1.0f;
        firstFrame = false;
    }

    for (int k = 0; k < numBins; ++k)
        power[k] = frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1];

    dissolveCounter += dissolveRate;
    if (dissolveCounter > 1.0f)
    {
        dissolveCounter -= 1.0f;
        for (bool& drop : dropped)
            drop = dissolveProbability > randomUnipolar();
    }

    const bool inverted = bandMax < bandMin;
    const float spacing = fundamental * 4096.0f * invSampleRate;
    for (int k = 0; k < numBins; ++k)
    {
        const float j = static_cast<float>(2 * k);
        const bool inBand = inverted ? (j <= bandMax || j >= bandMin) : (j >= bandMin && j <= bandMax);
        float gain = 0.0f;
        if (inBand)
        {
            float target = 1.0f;
            if (power[k] < minLevel)
                target = closedGain;
            else if (power[k] > maxLevel)
                target = maxLevel / power[k];
            if (dropped[k])
                target = closedGain;
            float& g = gains[k];
            g += (target - g) * (g < target ? up : down);
            gain = g;
        }
        if (harmonize && harmonicThreshold < harmonicDistance(j, spacing) * j)
            gain = 0.0f;
        applied[k] = gain;

        const int mirror = 2 * frameLength - 2 - 2 * k;
        frame[2 * k] *= gain;
        frame[2 * k + 1] *= gain;
        frame[mirror] *= gain;
        frame[mirror + 1] *= gain;
    }
}

} // namespace Fenn::Q7M
