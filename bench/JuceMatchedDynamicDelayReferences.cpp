/*
 * Runs a stereo echo whose feedback and wet level drop while the input is loud. For every frame it
 * follows the input's level, reads and filters the delayed signal, writes the new feedback, then
 * mixes. The follower hears the input and not the echo, so the repeats do not duck themselves.
 */
#include "JuceMatchedDynamicDelayReferences.h"

#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using EchoLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;

} // namespace

void benchmarkJuceDuckingEcho(benchmark::State& state)
{
    // Half a beat at 120 BPM, 47.5 % feedback, the high cut at the top, the low cut at
    // 20 Hz; the follower lets go over about 50 ms and ducks the feedback and the wet level.
    const double rate = static_cast<double>(state.range(0));
    EchoLine line(static_cast<int>(4.0 * rate) + 1);
    line.prepare(referenceSpec(state, 2));
    const auto delay = static_cast<float>(0.25 * rate);
    auto highCut = onePoles(state, 2, juce::dsp::FirstOrderTPTFilterType::lowpass, 20000.0f);
    auto lowCut = onePoles(state, 2, juce::dsp::FirstOrderTPTFilterType::highpass, 20.0f);
    juce::dsp::BallisticsFilter<float> follower;
    follower.setLevelCalculationType(juce::dsp::BallisticsFilterLevelCalculationType::peak);
    // With a zero attack time the follower jumps to a new peak at once; the 3.2 Hz low-pass after
    // it is what rounds the onset.
    follower.setAttackTime(0.0f);
    follower.setReleaseTime(50.0f);
    follower.prepare(referenceSpec(state, 1));
    auto smoothing = onePoles(state, 1, juce::dsp::FirstOrderTPTFilterType::lowpass, 3.2f);
    const float feedback = 0.475f, spread = 0.0f, wet = 0.75f, dry = 0.75f;
    runFrames(state, [&](float& left, float& right) {
        const float envelope =
            smoothing.processSample(0, follower.processSample(0, std::max(std::abs(left), std::abs(right))));
        // The wet level ducks sooner than the feedback: an envelope of 0.1 already mutes the wet
        // signal but leaves 1 - 0.25 = 0.75 of the feedback, which reaches 0 at 0.4.
        const float wetFactor = std::clamp(1.0f - 10.0f * envelope, 0.0f, 1.0f);
        const float feedbackFactor = std::clamp(1.0f - 2.5f * envelope, 0.0f, 1.0f);
        const float yLeft = lowCut.processSample(0, highCut.processSample(0, line.popSample(0, delay)));
        const float yRight = lowCut.processSample(1, highCut.processSample(1, line.popSample(1, delay)));
        // Both sides are written with the left echo plus the mono sum of the input, so this must
        // come before left and right are overwritten below.
        const float written = feedback * feedbackFactor * yLeft + 0.5f * (left + right);
        line.pushSample(0, written);
        line.pushSample(1, written);
        const float x = (yLeft - yRight) * spread;
        left = (yLeft - x) * wet * wetFactor + left * dry;
        right = (yRight + x) * wet * wetFactor + right * dry;
    });
}
