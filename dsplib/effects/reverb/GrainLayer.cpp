#include "dsplib/effects/reverb/GrainLayer.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

namespace {

constexpr float overlap = 4.0f;
// How far a grain's level may lean to one side.
constexpr float spread = 0.5f;
// The return is darkened above this, so a transposed cloud does not climb into hiss.
constexpr float returnCornerHz = 6000.0f;

// Below this the layer has heard nothing but the reverb's own floor (its silence offset
// through the tank, near 1e-18), and the return stays shut: a loop whose small-signal gain
// is above 1 would grow that floor into a tone of its own.
constexpr float quietestHeld = 1e-12f;
// The drone a held return sustains peaks near 1.6 times its knee (the grains' sum of a
// dense, slow cloud): a knee of 0.6 times the loudest heard holds a sound near its own peak.
constexpr float holdShare = 0.6f;

/** knee tanh(x / knee) in tanh's (3, 2) Padé form: odd, rising, bounded by the knee,
    reached at three knees; 0 for a knee of 0. */
float softClipAt(float x, float knee) noexcept
{
    const float c = std::clamp(x, -3.0f * knee, 3.0f * knee);
    const float k = 27.0f * knee * knee;
    return c * (k + c * c) / (k + 9.0f * c * c + 1e-30f);
}

} // namespace

void GrainLayer::prepare(float rate)
{
    sampleRate = rate > 0.0f && std::isfinite(rate) ? rate : 0.0f;
    if (sampleRate <= 0.0f)
        return;
    // The farthest a grain starts behind the write: the longest grain read four times
    // as fast, and a quarter grain of lateness; a slowed grain falls back by less. The
    // ring holds a few frames more.
    const float reach = (highestRatio - 1.0f) * longestGrainSeconds + 0.5f * longestGrainSeconds;
    ring.prepare(static_cast<std::int32_t>(reach * sampleRate) + 6);
    feedbackCoefficient = Q7Effect::onePoleCoefficient(std::min(returnCornerHz, 0.4f * sampleRate) / sampleRate);
    clear();
}

void GrainLayer::clear() noexcept
{
    ring.clear();
    for (Grain& g : grains)
        g = Grain{};
    untilNext = 0;
    feedbackState[0] = feedbackState[1] = 0.0f;
    lastOut[0] = lastOut[1] = 0.0f;
    loudestHeard = 0.0f;
    random.setSeed(0x5eedu);
}

void GrainLayer::setGrains(float lengthSeconds, float semitones) noexcept
{
    const float seconds = std::clamp(lengthSeconds, 0.001f, longestGrainSeconds);
    grainSamples = std::max(4.0f, seconds * sampleRate);
    ratio = std::clamp(std::exp2(semitones / 12.0f), 1.0f / highestRatio, highestRatio);
}

void GrainLayer::setWindow(float shape, float skew) noexcept
{
    // The arch sin(pi q) raised to 2^(4 shape - 2): a quarter (flat-topped) .. 4 (narrow);
    // the skew moves the peak by bending the phase q.
    const float exponent = std::exp2(4.0f * std::clamp(shape, 0.0f, 1.0f) - 2.0f);
    const float peak = 0.5f + 0.45f * std::clamp(skew, -1.0f, 1.0f);
    float total = 0.0f;
    for (int k = 0; k <= windowPoints; ++k)
    {
        const float p = static_cast<float>(k) / static_cast<float>(windowPoints);
        const float q = p < peak ? 0.5f * p / peak : 0.5f + 0.5f * (p - peak) / (1.0f - peak);
        const float arch = std::max(0.0f, std::sin(3.14159265f * q));
        window[k] = std::pow(arch, exponent);
        total += window[k] * window[k];
    }
    const float mean = total / static_cast<float>(windowPoints + 1);
    expectedSquares = std::max(1e-3f, overlap * mean);
}

void GrainLayer::setFeedback(bool infinite_, float amount) noexcept
{
    infinite = infinite_;
    feedback = largestFeedback * std::clamp(amount, 0.0f, 1.0f);
}

int GrainLayer::activeGrains() const noexcept
{
    return static_cast<int>(std::count_if(grains.begin(), grains.end(), [](const Grain& g) { return g.active; }));
}

void GrainLayer::startGrain() noexcept
{
    const float hop = grainSamples / overlap;
    untilNext = std::max<std::int32_t>(1, static_cast<std::int32_t>(hop * (0.8f + 0.4f * random.nextUnipolar())));
    for (Grain& g : grains)
    {
        if (g.active)
            continue;
        // Far enough behind the write that a grain read faster never reaches it.
        const float behind = std::max(0.0f, ratio - 1.0f) * grainSamples + hop * random.nextUnipolar() + 2.0f;
        const float lean = spread * random.nextBipolar();
        g.active = true;
        g.at = ring.wrapped(ring.lastPlace() - static_cast<std::int32_t>(behind));
        g.fraction = 0.0f;
        g.ratio = ratio;
        g.place = 0.0f;
        g.placeStep = static_cast<float>(windowPoints) / grainSamples;
        g.left = std::min(1.0f, 1.0f - lean);
        g.right = std::min(1.0f, 1.0f + lean);
        return;
    }
}

void GrainLayer::process(float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    if (!isPrepared())
    {
        outLeft = outRight = 0.0f;
        return;
    }
    float source[2] = {inLeft, inRight};
    loudestHeard = std::max(loudestHeard, std::max(std::fabs(inLeft), std::fabs(inRight)));
    if (infinite)
    {
        // The return holds at what the layer has heard: a sound is sustained near its own
        // level, never grown past it, and nothing is grown from the floor.
        const float knee = loudestHeard >= quietestHeld ? holdShare * loudestHeard : 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            feedbackState[c] += (lastOut[c] - feedbackState[c]) * feedbackCoefficient;
            source[c] += feedback * softClipAt(feedbackState[c], knee);
        }
    }
    ring.write(Pair(source[0], source[1]));

    if (--untilNext <= 0)
        startGrain();

    Pair sum(0.0f);
    float squares = 0.0f;
    for (Grain& g : grains)
    {
        if (!g.active)
            continue;
        // An active grain's place stays below the window's last point.
        const auto k = static_cast<int>(g.place);
        const float w = window[k] + (window[k + 1] - window[k]) * (g.place - static_cast<float>(k));
        const Pair here = ring.at(g.at);
        const Pair next = ring.at(g.at + 1);
        sum += Pair(w * g.left, w * g.right) * (here + (next - here) * Pair(g.fraction));
        squares += w * w;
        g.fraction += g.ratio;
        const auto whole = static_cast<std::int32_t>(g.fraction);
        g.fraction -= static_cast<float>(whole);
        g.at = ring.wrapped(g.at + whole);
        g.place += g.placeStep;
        if (g.place >= static_cast<float>(windowPoints))
            g.active = false;
    }
    // The grains read places apart, so their sum is weighed for its power: by the root of
    // the windows' usual sum of squares, or of their sum of squares where more overlap.
    const float scale = 1.0f / std::sqrt(std::max(expectedSquares, squares));
    (sum * Pair(scale)).store(outLeft, outRight);
    lastOut[0] = outLeft;
    lastOut[1] = outRight;
}

} // namespace Fenn::Q7M
