/*
 * Runs the Enhancer on a bench with one control raised at a time and compares output with input,
 * so whatever the control adds can be isolated. Each test sets its parameters, prepares the bench
 * and only then runs the signal; the other controls stay at their defaults.
 */
#include "dsplib/effects/drive/Enhancer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Enhancer;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

TEST(Enhancer, WithAllThreeGainsAtZeroItGivesTheDrySignalTimesTheOutputGain)
{
    Q7EffectBench bench;
    auto& enhancer = bench.create<Enhancer>();
    // A setting of 0.5 gives a gain of 0.25, not 0.5. The comparison below begins at sample 0, so
    // that gain must hold from the very first sample.
    enhancer.setParameter(Enhancer::Output, 0.5f);
    bench.prepare();
    const auto input = noise(22050, 0.7f, 100);
    const auto output = bench.run(input).output;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR(output.channel(c)[i], 0.25f * input[i], 2e-8f) << i;
}

TEST(Enhancer, HarmPhaseMinusInvertsTheAddedHarmonics)
{
    const auto input = sine(22050, 2000.0, 44100.0, 0.5f);
    std::vector<std::vector<float>> added;
    for (const float phase : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& enhancer = bench.create<Enhancer>();
        enhancer.setParameter(Enhancer::Harmonics, 1.0f);
        enhancer.setParameter(Enhancer::HarmPhase, phase);
        bench.prepare();
        const auto output = bench.run(input).output.channel(0);
        std::vector<float> difference(output.size());
        // Subtracting the input leaves only the harmonics, which works because the dry signal
        // passes undelayed at unity gain.
        for (std::size_t i = 0; i < output.size(); ++i)
            difference[i] = output[i] - input[i];
        added.push_back(difference);
    }
    // Without this, two silent results would pass as mirror images of each other.
    EXPECT_GT(rms(added[0]), 0.01f);
    for (std::size_t i = 0; i < added[0].size(); i += 11)
        EXPECT_NEAR(added[1][i], -added[0][i], 1e-6f) << i;
}

TEST(Enhancer, TheBassIsMonoAndAddedEquallyToBothChannels)
{
    Q7EffectBench bench;
    auto& enhancer = bench.create<Enhancer>();
    enhancer.setParameter(Enhancer::LowGain, 1.0f);
    bench.prepare();
    // Bass in the left channel only.
    const auto input = Q7AudioBuffer::fromChannels({sine(22050, 80.0, 44100.0, 0.5f), silence(22050)});
    const auto output = bench.run(input).output;
    // The right input is silent, so everything heard there was derived from the left channel.
    EXPECT_GT(rms(output.channel(1)), 0.1f) << "the right channel gets the bass too";
    for (std::size_t i = 0; i < 22050; i += 7)
        EXPECT_NEAR(output.channel(0)[i] - input.channel(0)[i], output.channel(1)[i] - input.channel(1)[i], 1e-6f) << i;
}

TEST(Enhancer, HighGainLiftsTheHighsAndLeavesTheLows)
{
    Q7EffectBench bench;
    auto& enhancer = bench.create<Enhancer>();
    enhancer.setParameter(Enhancer::HighGain, 1.0f);
    bench.prepare();
    auto gainDb = [&](double hz) {
        const auto input = sine(22050, hz, 44100.0, 0.1f);
        const auto output = bench.run(input).output.channel(0);
        // Only the second half is measured, leaving 11025 samples for filters to settle and for
        // the previous tone to die away, since both calls share one effect. That half is 0.25 s,
        // which holds whole cycles of either tone: 2500 at 10 kHz and 50 at 200 Hz.
        return decibels(toneAmplitude(slice(output, 11025, 11025), hz, 44100.0),
                        toneAmplitude(slice(input, 11025, 11025), hz, 44100.0));
    };
    EXPECT_GT(gainDb(10000.0), 3.0);
    EXPECT_NEAR(gainDb(200.0), 0.0, 0.3);
}
