#include "dsplib/effects/reverb/FeedbackDelayNetwork8.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/reverb/MatchedFirstOrder.h"
#include "dspblocks/filters/HeldBelowNyquist.h"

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
        settings.lineSize = 0;
        settings.mask = 0;
        storage.clear();
        return;
    }
    deepestSwing = std::max(0.0f, maxModulationSeconds) * sampleRate;
    longestLength = std::max(4.0f, maxLineSeconds * sampleRate);
    const auto needed = static_cast<std::uint32_t>(longestLength + deepestSwing) + 4u;
    settings.lineSize = static_cast<std::int32_t>(std::bit_ceil(needed));
    settings.mask = settings.lineSize - 1;
    storage.assign(static_cast<std::size_t>(settings.lineSize) * numLines, 0.0f);
    // The lengths follow a change with a time constant of some 50 ms.
    settings.glideCoefficient = Lanes(1.0f - std::exp(-1.0f / (0.05f * sampleRate)));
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
    settings.targetA = Lanes::load(samples);
    settings.targetB = Lanes::load(samples + 4);
    if (!glide)
    {
        running.lengthA = settings.targetA;
        running.lengthB = settings.targetB;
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
    settings.depth = Lanes(std::clamp(depthSeconds * sampleRate, 0.0f, deepestSwing));
    float steps[numLines];
    for (int k = 0; k < numLines; ++k)
        steps[k] = 6.2831853f * std::max(0.0f, hz) * swingRates[k] / sampleRate;
    pointsOnCircle(steps, settings.stepCosA, settings.stepCosB, settings.stepSinA, settings.stepSinB);
}

void FeedbackDelayNetwork8::recomputeDecay() noexcept
{
    if (sampleRate <= 0.0f)
        return;
    const float seconds = std::max(0.01f, decaySeconds);
    const float lowSeconds = seconds * std::max(0.01f, lowMultiple);
    const float highSeconds = seconds * std::max(0.01f, highMultiple);
    alignas(16) float lengths[numLines];
    settings.targetA.store(lengths);
    settings.targetB.store(lengths + 4);
    const bool matched = rateDesign == RateDesign::SameAtEveryRate;
    const float plainLow = Q7Effect::onePoleCoefficient(heldBelowNyquist(lowHz, sampleRate) / sampleRate);
    const float plainHigh = Q7Effect::onePoleCoefficient(heldBelowNyquist(highHz, sampleRate) / sampleRate);
    const float c = matched ? MatchedFirstOrder::of(lowHz, sampleRate, 1.0f, 1.0f).coefficient : plainLow;
    const float c2 = matched ? MatchedFirstOrder::of(highHz, sampleRate, 1.0f, 1.0f).coefficient : plainHigh;
    float ofInput[numLines];
    float ofLow[numLines];
    float ofHigh[numLines];
    float shelvedInput[numLines];
    float shelvedLow[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        float g = passGain(lengths[k], seconds, sampleRate);
        const float lowRatio = passGain(lengths[k], lowSeconds, sampleRate) / g;
        const float highRatio = passGain(lengths[k], highSeconds, sampleRate) / g;
        // Each shelf reaches at most its larger end, so their product bounds the pass.
        const float bound = g * std::max(1.0f, lowRatio) * std::max(1.0f, highRatio);
        if (bound > loopGainCeiling)
            g *= loopGainCeiling / bound;
        midGains[k] = g;
        largestGains[k] = g * std::max(1.0f, lowRatio) * std::max(1.0f, highRatio);
        if (matched)
        {
            // Each shelf is A lp + B (x - lp) over its one-pole lp (MatchedFirstOrder):
            // s = (B + (A - B) c) x + (A - B) (1 - c) low; the high shelf has A = 1, so
            // out = g (B2 + (1 - B2) c2) s - g (B2 - 1) (1 - c2) high.
            const MatchedFirstOrder lowShelf = MatchedFirstOrder::of(lowHz, sampleRate, lowRatio, 1.0f);
            const MatchedFirstOrder highShelf = MatchedFirstOrder::of(highHz, sampleRate, 1.0f, highRatio);
            const float lowStep = lowShelf.ofLowPass - lowShelf.ofRest;
            shelvedInput[k] = lowShelf.ofRest + lowStep * c;
            shelvedLow[k] = lowStep * (1.0f - c);
            const float ofShelved = g * (highShelf.ofRest + (1.0f - highShelf.ofRest) * c2);
            ofInput[k] = ofShelved * shelvedInput[k];
            ofLow[k] = ofShelved * shelvedLow[k];
            ofHigh[k] = g * (highShelf.ofRest - 1.0f) * (1.0f - c2);
            continue;
        }
        // s = (1 + ls c) x + ls (1 - c) low; out = g (1 + hs (1 - c2)) s - g hs (1 - c2) high.
        const float ls = lowRatio - 1.0f;
        const float hs = highRatio - 1.0f;
        shelvedInput[k] = 1.0f + ls * c;
        shelvedLow[k] = ls * (1.0f - c);
        const float ofShelved = g * (1.0f + hs * (1.0f - c2));
        ofInput[k] = ofShelved * shelvedInput[k];
        ofLow[k] = ofShelved * shelvedLow[k];
        ofHigh[k] = g * hs * (1.0f - c2);
    }
    for (int half = 0; half < 2; ++half)
    {
        Shelves& h = half == 0 ? settings.shelvesA : settings.shelvesB;
        h.ofInput = Lanes::load(ofInput + 4 * half);
        h.ofLow = Lanes::load(ofLow + 4 * half);
        h.ofHigh = Lanes::load(ofHigh + 4 * half);
        h.shelvedInput = Lanes::load(shelvedInput + 4 * half);
        h.shelvedLow = Lanes::load(shelvedLow + 4 * half);
    }
    settings.lowCoefficient = Lanes(c);
    settings.highCoefficient = Lanes(c2);
}

void FeedbackDelayNetwork8::clear() noexcept
{
    std::fill(storage.begin(), storage.end(), 0.0f);
    running.writeIndex = 0;
    running.lengthA = settings.targetA;
    running.lengthB = settings.targetB;
    running.lowA = running.lowB = running.highA = running.highB = Lanes(0.0f);
    running.passedA = running.passedB = Lanes(0.0f);
    running.sinceCircle = 0;
    // The sines start spread over the circle: no two lines swing in step.
    float phases[numLines];
    for (int k = 0; k < numLines; ++k)
        phases[k] = 6.2831853f * static_cast<float>(k) * 0.375f;
    pointsOnCircle(phases, running.cosineA, running.cosineB, running.sineA, running.sineB);
}

float FeedbackDelayNetwork8::midGain(int line) const noexcept
{
    return midGains[line];
}

float FeedbackDelayNetwork8::largestGain(int line) const noexcept
{
    return largestGains[line];
}

float FeedbackDelayNetwork8::lengthInSamples(int line) const noexcept
{
    return (line < 4 ? running.lengthA : running.lengthB)[static_cast<std::size_t>(line % 4)];
}

} // namespace Fenn::Q7M
