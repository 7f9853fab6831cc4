#include "dsplib/effects/modulation/GrainCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::GrainCloud;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

// Runs the signal one sample at a time and records the number of sounding grains after each.
std::vector<int> grainsPerSample(Q7EffectBench& bench, GrainCloud& cloud, const std::vector<float>& signal)
{
    std::vector<int> counts;
    Q7AudioBuffer input = Q7AudioBuffer::fromSignal(signal, 2);
    Q7AudioBuffer output(2, static_cast<std::int64_t>(signal.size()));
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(signal.size()); ++i)
    {
        bench.processBlock(input, output, i, 1, 0);
        counts.push_back(cloud.activeGrains());
    }
    return counts;
}

} // namespace

TEST(GrainCloud, ProbabilityZeroStartsNoGrains)
{
    Q7EffectBench bench;
    auto& cloud = bench.create<GrainCloud>();
    bench.setParameter("Probability", 0.0f);
    bench.setParameter("Rate", 1.0f);
    const auto counts = grainsPerSample(bench, cloud, noise(8820, 0.5f, 1));
    EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 0);
}

TEST(GrainCloud, LengthZeroGivesTwoSampleGrains)
{
    Q7EffectBench bench;
    auto& cloud = bench.create<GrainCloud>();
    bench.setParameter("Length", 0.0f);
    bench.setParameter("Rate", 1.0f);
    EXPECT_EQ(cloud.grainLengthSamples(), 0.0f);
    const auto counts = grainsPerSample(bench, cloud, noise(4410, 0.5f, 2));
    // A grain starts and sounds at full window in one sample and has faded out by the
    // end of the next: it is seen sounding after one sample only.
    int starts = 0;
    for (std::size_t i = 1; i < counts.size(); ++i)
    {
        EXPECT_LE(counts[i], 1);
        if (counts[i] > 0)
        {
            ++starts;
            EXPECT_EQ(counts[i - 1], 0) << "sample " << i;
        }
    }
    EXPECT_GE(starts, 9) << "100 grains a second, a tenth of a second";
}

TEST(GrainCloud, NeverMoreThanEightGrainsSound)
{
    Q7EffectBench bench;
    auto& cloud = bench.create<GrainCloud>();
    bench.setParameter("Rate", 1.0f);   // a trigger every 441 samples
    bench.setParameter("Length", 1.0f); // each grain 8 periods long: the ninth finds its slot busy
    const auto counts = grainsPerSample(bench, cloud, noise(44100, 0.5f, 3));
    EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), GrainCloud::maxGrains);
}

TEST(GrainCloud, HighCutAtTheTopLiftsWithACoefficientOf133AtEveryRate)
{
    for (const float rate : {22050.0f, 44100.0f, 96000.0f})
    {
        Q7BenchSettings settings;
        settings.sampleRate = rate;
        Q7EffectBench bench(settings);
        auto& cloud = bench.create<GrainCloud>();
        EXPECT_FLOAT_EQ(cloud.highCutCoefficient(), 1.33f) << rate;
    }
}

// The one-pole coefficient curve leaves the stable range for cutoffs past the Nyquist
// frequency: at 22.05 kHz a High Cut of 15 kHz must still give a stable filter.
TEST(GrainCloud, HighCutsPastTheNyquistFrequencyStayStable)
{
    Q7BenchSettings settings;
    settings.sampleRate = 22050.0f;
    Q7EffectBench bench(settings);
    auto& cloud = bench.create<GrainCloud>();
    bench.setParameter("HighCut", 0.9f);
    EXPECT_GT(cloud.highCutCoefficient(), 0.0f);
    EXPECT_LT(cloud.highCutCoefficient(), 2.0f);
    const auto result = bench.run(noise(44100, 0.5f, 4));
    EXPECT_TRUE(allFinite(result.output.channel(0)));
    EXPECT_LT(peak(result.output.channel(0)), 10.0f);
}

TEST(GrainCloud, MixZeroLeavesOnlyTheDrySignal)
{
    Q7EffectBench bench;
    bench.create<GrainCloud>();
    bench.setParameter("Mix", 0.0f);
    const auto input = noise(8192, 0.5f, 5);
    EXPECT_EQ(maxAbsDifference(bench.run(input).output.channel(0), input), 0.0f);
}
