/*
 * Runs three effects frame by frame on JUCE delay lines: a compressed echo, a stutter and a pair
 * of overlapping grains. Each function allocates its lines and prepares its filters first, then
 * gives runFrames a callback that overwrites the left and right samples. Read positions, ramps and
 * envelopes live outside the callback and are captured by reference, so they persist between
 * frames.
 */
#include "JuceMatchedBeatReferences.h"

#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using BeatPlainLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;
using BeatLinearLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

/** A one-pole low-pass for each of `channels` channels. */
juce::dsp::FirstOrderTPTFilter<float> lowPasses(const benchmark::State& state, int channels, float hz)
{
    return onePoles(state, channels, juce::dsp::FirstOrderTPTFilterType::lowpass, hz);
}

} // namespace

void benchmarkJuceCompressedEcho(benchmark::State& state)
{
    // Half a beat at 120 BPM, and the 20 ms crossfade that runs between the two delays.
    const double rate = static_cast<double>(state.range(0));
    BeatPlainLine line(static_cast<int>(4.0 * rate) + 1);
    line.prepare(referenceSpec(state, 2));
    const auto delay = static_cast<float>(0.25 * rate);
    // The phase gains 1 / (0.02 x rate) a frame, 1/882 at 44.1 kHz, and restarts from 0 once it
    // passes 1, so a crossfade is under way throughout.
    const auto phaseStep = static_cast<float>(1.0 / (0.02 * rate));
    juce::dsp::BallisticsFilter<float> detector;
    detector.setLevelCalculationType(juce::dsp::BallisticsFilterLevelCalculationType::peak);
    detector.setAttackTime(0.01f);
    detector.setReleaseTime(100.0f);
    detector.prepare(referenceSpec(state, 1));
    // The module's settings: 0 dB, about 6:1.
    const float threshold = 1.0f;
    const float thresholdInverse = 1.0f / threshold;
    const float ratioInverse = 1.0f / 6.0f;
    // Send, dry, wet, feedback and the channel fader.
    std::array<juce::SmoothedValue<float>, 5> glides;
    for (auto& glide : glides)
    {
        glide.reset(rate, 0.05);
        // Current and target value are equal, so the gains hold at 0.7 while every frame still
        // pays for five getNextValue calls.
        glide.setCurrentAndTargetValue(0.7f);
    }
    float phase = 0.0f;
    runFrames(state, [&](float& left, float& right) {
        std::array<float, 5> g;
        for (std::size_t k = 0; k < g.size(); ++k)
            g[k] = glides[k].getNextValue();
        const float xLeft = left * g[4];
        const float xRight = right * g[4];
        phase += phaseStep;
        if (phase > 1.0f)
            phase = 0.0f;
        // The first read passes false to leave the read pointer in place and the second advances
        // it, once per channel and frame, in step with pushSample. Both reads use the same delay
        // and so return the same value: the crossfade costs its work without altering the sound.
        const float oldLeft = line.popSample(0, delay, false);
        const float readLeft = oldLeft + (line.popSample(0, delay, true) - oldLeft) * phase;
        const float oldRight = line.popSample(1, delay, false);
        const float readRight = oldRight + (line.popSample(1, delay, true) - oldRight) * phase;
        const float fedLeft = readLeft * g[3] + xLeft * g[0];
        const float fedRight = readRight * g[3] + xRight * g[0];
        // One detector follows the louder side and its gain goes to both, so compression does not
        // shift the stereo balance.
        const float level = detector.processSample(0, std::max(std::abs(fedLeft), std::abs(fedRight)));
        // A level of 2 gets 2^(1/6 - 1), about 0.56, and is written back at about 1.12: 6 dB over
        // the threshold becomes 1 dB.
        const float gain = level < threshold ? 1.0f : std::pow(level * thresholdInverse, ratioInverse - 1.0f);
        line.pushSample(0, fedLeft * gain);
        line.pushSample(1, fedRight * gain);
        left = xLeft * g[1] + readLeft * g[2];
        right = xRight * g[1] + readRight * g[2];
    });
}

void benchmarkJuceStutterVoices(benchmark::State& state)
{
    // Steps of a twentieth of a beat at 120 BPM (25 ms), five to an interval; each repeat
    // reads the interval's start again, the one before it fading out over 4 ms.
    const double rate = static_cast<double>(state.range(0));
    const int lineLength = static_cast<int>(1.1 * rate) + 2;
    BeatLinearLine live(lineLength);
    BeatLinearLine frozen(lineLength);
    live.prepare(referenceSpec(state, 2));
    frozen.prepare(referenceSpec(state, 2));
    // At 44.1 kHz a step is 1102.5 frames, which is why it is kept as a float.
    const auto step = static_cast<float>(0.025 * rate);
    const auto fadeLength = static_cast<int>(0.004 * rate);
    const float fadeStep = 1.0f / static_cast<float>(fadeLength);
    auto low = lowPasses(state, 4, 100.0f);
    juce::SmoothedValue<float> wet;
    juce::SmoothedValue<float> dry;
    wet.reset(rate, 0.05);
    dry.reset(rate, 0.05);
    wet.setCurrentAndTargetValue(0.5f);
    dry.setCurrentAndTargetValue(0.0f);
    float stepLeft = 0.0f;
    int repeat = 0;
    float delayNow = 1.0f;
    float delayBefore = 1.0f;
    float crossfade = 1.0f;
    const float gate = 1.0f;
    const float fade = 1.0f;
    runFrames(state, [&](float& left, float& right) {
        live.pushSample(0, left);
        live.pushSample(1, right);
        frozen.pushSample(0, left);
        frozen.pushSample(1, right);
        stepLeft -= 1.0f;
        if (stepLeft < 0.0f)
        {
            // Adding the step to the remainder, instead of setting it, keeps the fraction: steps
            // of 1102 and 1103 frames alternate and the timing does not drift.
            stepLeft += step;
            repeat = (repeat + 1) % 5;
            delayBefore = delayNow;
            // Each repeat reaches back one step further just as the recording has moved on by one
            // step, so it lands on the same audio again. At 44.1 kHz the delays run from 1 to 1 +
            // 4 x 1102.5 = 4411 samples, well within the line.
            delayNow = 1.0f + static_cast<float>(repeat) * step;
            crossfade = 0.0f;
        }
        // The new read starts silent and rises as the old one falls. The minimum matters because
        // the last fadeStep can carry crossfade slightly past 1.
        const float w = gate * fade * std::min(crossfade, 1.0f);
        float sumLeft = live.popSample(0, delayNow) * w;
        float sumRight = live.popSample(1, delayNow) * w;
        if (crossfade < 1.0f)
        {
            const float before = (1.0f - crossfade) * gate * fade;
            sumLeft += live.popSample(0, delayBefore, false) * before;
            sumRight += live.popSample(1, delayBefore, false) * before;
            crossfade += fadeStep;
        }
        // Channels 0 and 1 of the filter are two stages in series for the left side, 2 and 3 for
        // the right. Subtracting their low-passed result takes the bass out of the repeats.
        const float highLeft = sumLeft - low.processSample(1, low.processSample(0, sumLeft));
        const float highRight = sumRight - low.processSample(3, low.processSample(2, sumRight));
        const float wetNow = wet.getNextValue();
        const float dryNow = dry.getNextValue();
        left = highLeft * wetNow + left * dryNow;
        right = highRight * wetNow + right * dryNow;
    });
}

void benchmarkJuceTwoGrains(benchmark::State& state)
{
    // Ten grains a second, each lasting two grain periods, half of it fading in.
    const double rate = static_cast<double>(state.range(0));
    BeatLinearLine line(static_cast<int>(16.0 * rate) + 2);
    line.prepare(referenceSpec(state, 2));
    const auto period = static_cast<int>(0.1 * rate);
    const int length = 2 * period;
    auto highCut = lowPasses(state, 2, 20000.0f);
    auto lowCut = lowPasses(state, 2, 20.0f);
    struct Grain
    {
        float envelope = 0.0f;
        float envelopeStep = 0.0f;
        float releaseStep = 0.0f;
        float delay = 1.0f;
    };
    std::array<Grain, 2> grains;
    const float wet = 1.0f;
    const float dry = 0.0f;
    int clock = 0;
    std::size_t next = 0;
    runFrames(state, [&](float& left, float& right) {
        line.pushSample(0, left);
        line.pushSample(1, right);
        // The clock starts at 0, so the first frame launches a grain and another follows every
        // period frames. The two slots take turns, and as a grain lasts about two periods, its
        // slot is due again when it has faded out.
        if (--clock <= 0)
        {
            clock = period;
            Grain& g = grains[next];
            g.envelopeStep = 1.0f / static_cast<float>(period);
            g.releaseStep = -1.0f / static_cast<float>(length - period);
            // Starts one step above 0 because an envelope of 0 or less marks an idle slot, which
            // the loop below skips.
            g.envelope = g.envelopeStep;
            g.delay = 1.0f;
            next = (next + 1) % grains.size();
        }
        // The tiny offset keeps the filters' states from decaying into denormals while no grain
        // sounds.
        float sumLeft = 1e-8f;
        float sumRight = 1e-8f;
        for (Grain& g : grains)
        {
            if (g.envelope <= 0.0f)
                continue;
            g.envelope += g.envelopeStep;
            if (g.envelope > 1.0f)
            {
                g.envelope = 1.0f;
                g.envelopeStep = g.releaseStep;
            }
            // The release can step below 0 on its last frame, where the squared window would
            // otherwise rise again.
            const float e = std::max(g.envelope, 0.0f);
            // An S-shaped window from 0 to 0.5. Envelopes of e and 1 - e weigh 0.5 together, for
            // example 0.25 + 0.25 at the midpoint, so two crossing grains with two reads each add
            // up to a total weight of 1.
            const float w = e * e * (1.5f - e);
            sumLeft += w * (line.popSample(0, g.delay, false) + line.popSample(0, g.delay + 0.5f, false));
            sumRight += w * (line.popSample(1, g.delay, false) + line.popSample(1, g.delay + 0.5f, false));
        }
        const float highLeft = highCut.processSample(0, sumLeft);
        const float highRight = highCut.processSample(1, sumRight);
        left = (highLeft - lowCut.processSample(0, highLeft)) * wet + left * dry;
        right = (highRight - lowCut.processSample(1, highRight)) * wet + right * dry;
    });
}
