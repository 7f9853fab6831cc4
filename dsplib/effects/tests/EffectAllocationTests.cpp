/*
 * Runs four effects through the same two typed tests, which count the allocations made while audio
 * is processed. One moves each parameter to both ends of its range, the other changes the sample
 * rate between runs. Output is also checked for values that are not finite.
 */
#include <gtest/gtest.h>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/modulation/Chorus.h"

using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

template <class Effect>
class EffectAllocation : public ::testing::Test
{
};

using Effects = ::testing::Types<Fenn::Q7M::Compressor, Fenn::Q7M::Delay, Fenn::Q7M::Chorus, Fenn::Q7M::ParametricEQ>;
// Both tests below are built once for each type in the list, so an effect added there gets them
// without further code.
TYPED_TEST_SUITE(EffectAllocation, Effects);

} // namespace

TYPED_TEST(EffectAllocation, processNeverAllocatesWhileEveryParameterMoves)
{
    Q7EffectBench bench;
    auto& effect = bench.template create<TypeParam>();
    const auto count = effect.getNumParameters(1);
    Q7RunOptions odd;
    // 1024 is not a multiple of 77: each run ends on a short block of 23 samples after 13 full
    // ones.
    odd.blockSize = 77;
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    inPlace.flagSilentInput = true;
    for (std::int64_t i = 0; i < count; ++i)
    {
        // Each parameter to both ends, so that switches, modes and glides all run.
        effect.setParameter(i, 1.0f);
        EXPECT_EQ(bench.run(noise(1024, 0.5f, static_cast<std::uint32_t>(i + 1)), odd).allocations, 0u) << i;
        effect.setParameter(i, 0.0f);
        EXPECT_EQ(bench.run(noise(1024, 0.5f, 99), inPlace).allocations, 0u) << i;
        EXPECT_TRUE(allFinite(bench.run(sine(2048, 440.0, 44100.0)).output.channel(0))) << i;
    }
    EXPECT_EQ(bench.runSilence(44100).allocations, 0u);
    EXPECT_EQ(bench.processAllocations(), 0u);
}

TYPED_TEST(EffectAllocation, aNewSampleRateResizesOutsideProcessAndKeepsWorking)
{
    Q7EffectBench bench;
    bench.template create<TypeParam>();
    for (float rate : {96000.0f, 22050.0f, 192000.0f, 44100.0f})
    {
        // The new rate is set before the run, so buffers may grow here without counting against
        // it.
        bench.setSampleRate(rate);
        const auto result = bench.run(noise(8192, 0.5f, 5));
        EXPECT_EQ(result.allocations, 0u) << rate;
        EXPECT_TRUE(allFinite(result.output.channel(0))) << rate;
        EXPECT_TRUE(allFinite(result.output.channel(1))) << rate;
    }
}
