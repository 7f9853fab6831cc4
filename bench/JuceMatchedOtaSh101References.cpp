#include "JuceMatchedOtaSh101References.h"

#include "JuceMatchedVintageFilterReferences.h"
#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/** The hard clip at ±1 averaged over ±0.25 (JUCE has none): linear to 0.75, a parabola, 1 from 1.25. */
float averagedHardClip(float v) noexcept
{
    const float a = std::min(std::abs(v), 1.25f);
    return std::copysign(a <= 0.75f ? a : (a - 0.25f) * (2.25f - a), v);
}

} // namespace

void benchmarkJuceDualSvfWithFeedback(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    // The module's defaults: 640 Hz, Rez 0.5 scaled by 0.7 for the steep slope (damping 1.3).
    std::array<juce::dsp::StateVariableTPTFilter<float>, 2> stages;
    for (auto& stage : stages)
    {
        stage.prepare({2.0 * rate, static_cast<juce::uint32>(2 * juceBenchBlockSize), 2});
        stage.setCutoffFrequency(640.0f);
        stage.setResonance(1.0f / 1.3f);
    }
    stages[0].setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    // The feedback is the second stage's band output, as the module's is.
    stages[1].setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    std::array<float, 2> feedback{};
    const float wet = 1.0f;
    const auto channel = [&](int c, float& sample) {
        const float x = sample;
        float y = 0.0f;
        for (int step = 0; step < 2; ++step)
        {
            const float low = stages[0].processSample(c, averagedHardClip(x + feedback[static_cast<std::size_t>(c)]));
            y = stages[1].processSample(c, averagedHardClip(low));
            feedback[static_cast<std::size_t>(c)] = y;
        }
        sample = x + wet * (y - x);
    };
    runFrames(state, [&](float& left, float& right) {
        channel(0, left);
        channel(1, right);
    });
}

void benchmarkJuceHeldLadder(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    juce::dsp::LadderFilter<float> ladder;
    prepareDrivenLadder(ladder, 2.0 * rate, 2 * juceBenchBlockSize);
    juce::AudioBuffer<float> held(2, 2 * juceBenchBlockSize);
    juce::Random random(1);
    // The module's defaults: noise at 0.001 of Rez 0.5, the two-pole output (mix 0), fully wet.
    const float noiseLevel = 0.0005f;
    const float slopeMix = 0.0f;
    const float wet = 1.0f;
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        for (int c = 0; c < 2; ++c)
        {
            const float* in = block.getReadPointer(c);
            float* up = held.getWritePointer(c);
            for (int i = 0; i < juceBenchBlockSize; ++i)
                up[2 * i] = up[2 * i + 1] = in[i] + noiseLevel * (2.0f * random.nextFloat() - 1.0f);
        }
        juce::dsp::AudioBlock<float> fast(held);
        ladder.process(juce::dsp::ProcessContextReplacing<float>(fast));
        for (int c = 0; c < 2; ++c)
        {
            float* out = block.getWritePointer(c);
            const float* up = held.getReadPointer(c);
            for (int i = 0; i < juceBenchBlockSize; ++i)
            {
                // The ladder gives one output; the mix towards the four-pole one still costs its blend.
                const float y = up[2 * i + 1] + (up[2 * i] - up[2 * i + 1]) * slopeMix;
                out[i] += wet * (y - out[i]);
            }
        }
    });
}
