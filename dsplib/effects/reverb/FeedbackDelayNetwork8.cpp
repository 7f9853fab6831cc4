#include "dsplib/effects/reverb/FeedbackDelayNetwork8.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/shared/HeldBelowNyquist.h"

namespace Fenn::Q7M {

namespace {

// Each line's swing runs at its own multiple of the rate, so that the eight never move
// together and no beating between them repeats.
constexpr float swingRates[FeedbackDelayNetwork8::numLines] = {0.71f, 0.83f, 0.92f, 1.0f, 1.07f, 1.19f, 1.31f, 1.43f};

/** The cosines and sines of eight angles, as two four-lane halves each. */
void pointsOnCircle(const float (&angles)[FeedbackDelayNetwork8::numLines], FeedbackDelayNetwork8::Lanes& cosA,
                    FeedbackDelayNetwork8::Lanes& cosB, FeedbackDelayNetwork8::Lanes& sinA,
                    FeedbackDelayNetwork8::Lanes& sinB) noexcept
{
    float c[FeedbackDelayNetwork8::numLines];
    float s[FeedbackDelayNetwork8::numLines];
    for (int k = 0; k < FeedbackDelayNetwork8::numLines; ++k)
    {
        c[k] = std::cos(angles[k]);
        s[k] = std::sin(angles[k]);
    }
    cosA = FeedbackDelayNetwork8::Lanes::load(c);
    cosB = FeedbackDelayNetwork8::Lanes::load(c + 4);
    sinA = FeedbackDelayNetwork8::Lanes::load(s);
    sinB = FeedbackDelayNetwork8::Lanes::load(s + 4);
}

/** Gain per pass of a line of lineSamples for a fall of 60 dB in seconds. */
float passGain(float lineSamples, float seconds, float rate) noexcept
{
    return std::pow(10.0f, -3.0f * lineSamples / (seconds * rate));
}

} // namespace

void FeedbackDelayNetwork8::prepare(float rate, float maxLineSeconds, float maxModulationSeconds)
{
    sampleRate = rate > 0.0f && std::isfinite(rate) ? rate : 0.0f;
    if (sampleRate <= 0.0f)
    {
        lineSize = 0;
        mask = 0;
        storage.clear();
        return;
    }
    deepestSwing = std::max(0.0f, maxModulationSeconds) * sampleRate;
    longestLength = std::max(4.0f, maxLineSeconds * sampleRate);
    const auto needed = static_cast<std::uint32_t>(longestLength + deepestSwing) + 4u;
    lineSize = static_cast<std::int32_t>(std::bit_ceil(needed));
    mask = lineSize - 1;
    storage.assign(static_cast<std::size_t>(lineSize) * numLines, 0.0f);
    // The lengths follow a change with a time constant of some 50 ms.
    glideCoefficient = Lanes(1.0f - std::exp(-1.0f / (0.05f * sampleRate)));
    setModulation(1.0f, 0.0f);
    clear();
}

void FeedbackDelayNetwork8::setLengths(const float (&seconds)[numLines], bool glide) noexcept
{
    alignas(16) float samples[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        // At least the swing and two samples, so a read never passes the write.
        const float lowest = deepestSwing + 2.0f;
        samples[k] = std::clamp(seconds[k] * sampleRate, lowest, std::max(lowest, longestLength));
    }
    targetA = Lanes::load(samples);
    targetB = Lanes::load(samples + 4);
    if (!glide)
    {
        lengthA = targetA;
        lengthB = targetB;
    }
    recomputeDecay();
}

void FeedbackDelayNetwork8::setDecay(float seconds, float lowMultiple_, float highMultiple_, float lowHz_,
                                     float highHz_) noexcept
{
    decaySeconds = seconds;
    lowMultiple = lowMultiple_;
    highMultiple = highMultiple_;
    lowHz = lowHz_;
    highHz = highHz_;
    recomputeDecay();
}

void FeedbackDelayNetwork8::setModulation(float hz, float depthSeconds) noexcept
{
    if (sampleRate <= 0.0f)
        return;
    depth = Lanes(std::clamp(depthSeconds * sampleRate, 0.0f, deepestSwing));
    float steps[numLines];
    for (int k = 0; k < numLines; ++k)
        steps[k] = 6.2831853f * std::max(0.0f, hz) * swingRates[k] / sampleRate;
    pointsOnCircle(steps, stepCosA, stepCosB, stepSinA, stepSinB);
}

void FeedbackDelayNetwork8::recomputeDecay() noexcept
{
    if (sampleRate <= 0.0f)
        return;
    const float seconds = std::max(0.01f, decaySeconds);
    const float lowSeconds = seconds * std::max(0.01f, lowMultiple);
    const float highSeconds = seconds * std::max(0.01f, highMultiple);
    alignas(16) float lengths[numLines];
    targetA.store(lengths);
    targetB.store(lengths + 4);
    alignas(16) float mid[numLines];
    alignas(16) float lowRatio[numLines];
    alignas(16) float highRatio[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        float g = passGain(lengths[k], seconds, sampleRate);
        lowRatio[k] = passGain(lengths[k], lowSeconds, sampleRate) / g;
        highRatio[k] = passGain(lengths[k], highSeconds, sampleRate) / g;
        // Each shelf reaches at most its larger end, so their product bounds the pass.
        const float bound = g * std::max(1.0f, lowRatio[k]) * std::max(1.0f, highRatio[k]);
        if (bound > loopGainCeiling)
            g *= loopGainCeiling / bound;
        mid[k] = g;
        lowRatio[k] -= 1.0f;
        highRatio[k] -= 1.0f;
    }
    gain[0] = Lanes::load(mid);
    gain[1] = Lanes::load(mid + 4);
    lowShelf[0] = Lanes::load(lowRatio);
    lowShelf[1] = Lanes::load(lowRatio + 4);
    highShelf[0] = Lanes::load(highRatio);
    highShelf[1] = Lanes::load(highRatio + 4);
    lowCoefficient = Lanes(Q7Effect::onePoleCoefficient(heldBelowNyquist(lowHz, sampleRate) / sampleRate));
    highCoefficient = Lanes(Q7Effect::onePoleCoefficient(heldBelowNyquist(highHz, sampleRate) / sampleRate));
}

void FeedbackDelayNetwork8::clear() noexcept
{
    std::fill(storage.begin(), storage.end(), 0.0f);
    writeIndex = 0;
    lengthA = targetA;
    lengthB = targetB;
    lowA = lowB = highA = highB = Lanes(0.0f);
    // The sines start spread over the circle: no two lines swing in step.
    float phases[numLines];
    for (int k = 0; k < numLines; ++k)
        phases[k] = 6.2831853f * static_cast<float>(k) * 0.375f;
    pointsOnCircle(phases, cosineA, cosineB, sineA, sineB);
}

float FeedbackDelayNetwork8::midGain(int line) const noexcept
{
    return gain[line / 4][line % 4];
}

float FeedbackDelayNetwork8::largestGain(int line) const noexcept
{
    const float g = midGain(line);
    return g * std::max(1.0f, 1.0f + lowShelf[line / 4][line % 4]) * std::max(1.0f, 1.0f + highShelf[line / 4][line % 4]);
}

float FeedbackDelayNetwork8::lengthInSamples(int line) const noexcept
{
    return (line < 4 ? lengthA : lengthB)[line % 4];
}

} // namespace Fenn::Q7M
