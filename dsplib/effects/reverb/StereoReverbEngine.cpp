/*
 * Runs a stereo reverb on four allpass chains whose outputs are filtered, scaled and fed back into
 * one another's inputs a frame later. The setters store a control and, except for the ambience,
 * call recompute, which turns the controls into delays, loop gains and filter coefficients.
 * processSwapped reads these and advances the loop state. Until setSampleRate has given a rate
 * above zero, recompute returns early and audio passes unchanged.
 */
#include "dsplib/effects/reverb/StereoReverbEngine.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dspblocks/filters/HeldBelowNyquist.h"

namespace Fenn::Q7M {

namespace {

// Stage delays in milliseconds at the largest size. Every value is distinct and no two
// chains share a ratio, so the loops' echoes never line up into a flutter.
constexpr float stageMilliseconds[StereoReverbEngine::numChains][AllpassDiffuser6::numStages] = {
    {3.1f, 5.3f, 8.9f, 13.7f, 19.1f, 24.7f},
    {3.7f, 6.1f, 9.7f, 14.3f, 20.3f, 26.9f},
    {2.9f, 4.7f, 7.9f, 12.1f, 17.9f, 23.3f},
    {4.3f, 6.7f, 10.3f, 15.7f, 21.7f, 28.1f},
};
constexpr float longestStageMilliseconds = 28.1f;

/** Largest loop gain at any frequency: the two shelves together must never reach 1. */
constexpr float loopGainCeiling = 0.98f;

/** Gain per pass of a loop of loopSamples for a fall of 60 dB in seconds. */
float gainFor(float loopSamples, float seconds, float sampleRate) noexcept
{
    // A pass lasts loopSamples / sampleRate seconds and takes that share of the 60 dB: a 0.1 s
    // loop with a 2 s decay gives 10^-0.15, about 0.71, and 20 passes reach -60 dB.
    return std::pow(10.0f, -3.0f * loopSamples / (seconds * sampleRate));
}

} // namespace

StereoReverbEngine::StereoReverbEngine()
{
    midGain.fill(0.0f);
    lowRatio.fill(1.0f);
    highRatio.fill(1.0f);
}

void StereoReverbEngine::setSampleRate(float rate)
{
    sampleRate = rate > 0.0f ? rate : 0.0f;
    // Room for the longest stage at full size, 1348 + 2 samples at 48 kHz. It is set before
    // recompute, which places the delays within it.
    const auto length =
        sampleRate > 0.0f ? static_cast<std::int32_t>(longestStageMilliseconds * 0.001f * sampleRate) + 2 : 0;
    for (AllpassDiffuser6& c : chains)
        c.setLength(length);
    recompute();
    clear();
}

void StereoReverbEngine::setDensity(float x) noexcept
{
    density = x;
    recompute();
}

void StereoReverbEngine::setSize(float x) noexcept
{
    size = x;
    recompute();
}

void StereoReverbEngine::setAmbience(float x) noexcept
{
    ambience = x;
}

void StereoReverbEngine::setLowDecay(float x) noexcept
{
    lowDecay = x;
    recompute();
}

void StereoReverbEngine::setDecayTime(float x) noexcept
{
    decayTime = x;
    recompute();
}

void StereoReverbEngine::setHighDecay(float x) noexcept
{
    highDecay = x;
    recompute();
}

void StereoReverbEngine::setLowCrossover(float x) noexcept
{
    lowCrossover = x;
    recompute();
}

void StereoReverbEngine::setHighCrossover(float x) noexcept
{
    highCrossover = x;
    recompute();
}

void StereoReverbEngine::recompute() noexcept
{
    if (sampleRate <= 0.0f)
        return;
    const float scale = 0.2f + 0.8f * std::clamp(size, 0.0f, 1.0f);
    const float gain = 0.3f + 0.4f * std::clamp(density, 0.0f, 1.0f);
    const float seconds = 0.1f * std::pow(150.0f, std::clamp(decayTime, 0.0f, 1.0f));
    // A control of 0.5 gives the mid time; the floor of 0.05 keeps the time above zero, as gainFor
    // divides by it.
    const float lowSeconds = seconds * std::max(0.05f, 2.0f * lowDecay);
    const float highSeconds = seconds * std::max(0.05f, 2.0f * highDecay);
    for (std::size_t k = 0; k < chains.size(); ++k)
    {
        AllpassDiffuser6& c = chains[k];
        // Starts at one because a returned value enters the chains a frame later.
        float loopSamples = 1.0f;
        for (int j = 0; j < AllpassDiffuser6::numStages; ++j)
        {
            c.setDelay(j, stageMilliseconds[k][j] * scale * 0.001f * sampleRate);
            // Alternate signs between neighbouring chains keep their colourations apart.
            c.setGain(j, k % 2 == 0 ? gain : -gain);
            loopSamples += static_cast<float>(c.getDelay(j));
        }
        float mid = gainFor(loopSamples, seconds, sampleRate);
        const float low = gainFor(loopSamples, lowSeconds, sampleRate);
        const float high = gainFor(loopSamples, highSeconds, sampleRate);
        lowRatio[k] = low / mid;
        highRatio[k] = high / mid;
        // A ratio below 1 must not lower the bound, since the mids still pass at mid. Scaling mid
        // alone keeps the ratios: 0.95 with a low ratio of 1.05 would reach 0.9975, so mid drops
        // to about 0.933.
        const float bound = mid * std::max(1.0f, lowRatio[k]) * std::max(1.0f, highRatio[k]);
        if (bound > loopGainCeiling)
            mid *= loopGainCeiling / bound;
        midGain[k] = mid;
    }
    const float lowHz = 50.0f * std::pow(10.0f, std::clamp(lowCrossover, 0.0f, 1.0f));
    const float highHz = 1000.0f * std::pow(20.0f, std::clamp(highCrossover, 0.0f, 1.0f));
    lowCoefficient = Q7Effect::onePoleCoefficient(heldBelowNyquist(lowHz, sampleRate) / sampleRate);
    highCoefficient = Q7Effect::onePoleCoefficient(heldBelowNyquist(highHz, sampleRate) / sampleRate);
}

void StereoReverbEngine::processSwapped(float* left, float* right, std::int32_t numSamples) noexcept
{
    if (sampleRate <= 0.0f)
        return;
    for (std::int32_t i = 0; i < numSamples; ++i)
    {
        const float f0 = returned[0], f1 = returned[1], f2 = returned[2], f3 = returned[3];
        // An input that is not finite would ring in the loops for good.
        const float xL = Q7Effect::finiteOrZero(left[i]);
        const float xR = Q7Effect::finiteOrZero(right[i]);
        // The four sign patterns are mutually orthogonal and, with the factor 0.5, keep the energy
        // of the returned values, so the decay is left to the loop gains.
        const float in[numChains] = {xL + 0.5f * (f0 + f1 + f2 + f3), xR + 0.5f * (f0 - f1 + f2 - f3),
                                     xL + 0.5f * (f0 + f1 - f2 - f3), xR + 0.5f * (f0 - f1 - f2 + f3)};
        float out[numChains];
        for (std::size_t k = 0; k < chains.size(); ++k)
        {
            AllpassDiffuser6& c = chains[k];
            const float y = c.process(in[k]);
            // The ambience joins only the output, not the loop, so it cannot alter the decay.
            out[k] = y + ambience * c.thirdOutput();
            lowState[k] += (y - lowState[k]) * lowCoefficient;
            // Lows pass at lowRatio and the rest near 1; the second shelf below does the same for
            // the highs with highRatio.
            const float shelved = y + (lowRatio[k] - 1.0f) * lowState[k];
            highState[k] += (shelved - highState[k]) * highCoefficient;
            returned[k] = midGain[k] * (shelved + (highRatio[k] - 1.0f) * (shelved - highState[k]));
        }
        left[i] = 0.5f * (out[0] + out[3]);
        right[i] = 0.5f * (out[1] + out[2]);
    }
}

void StereoReverbEngine::clear() noexcept
{
    for (AllpassDiffuser6& c : chains)
        c.clear();
    lowState.fill(0.0f);
    highState.fill(0.0f);
    // Otherwise the old tail would enter the cleared chains again on the next frame.
    returned.fill(0.0f);
}

} // namespace Fenn::Q7M
