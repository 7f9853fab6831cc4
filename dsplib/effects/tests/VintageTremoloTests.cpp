/*
 * Checks the tremolo at depth zero, where it must pass audio unchanged, and at full depth in its
 * square and sine shapes. The full-depth tests feed a constant 1, so the output is the gain curve
 * itself, and use the slowest rate so that one cycle fills a four-second run. Parameters are set
 * before prepare(), so they apply from the first sample.
 */
#include "dsplib/effects/modulation/VintageTremolo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::VintageTremolo;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

// Both shapes are combined with both modes, and both channels must match the input exactly, with
// no tolerance for rounding.
TEST(VintageTremolo, DepthZeroLeavesTheSignalUntouchedInEveryShapeAndMode)
{
    for (const float shape : {0.0f, 1.0f})
        for (const float mode : {0.0f, 1.0f})
        {
            Q7EffectBench bench;
            bench.create<VintageTremolo>();
            bench.setParameter("Shape", shape);
            bench.setParameter("Mode", mode);
            bench.setParameter("Depth", 0.0f);
            bench.prepare();
            const auto input = noise(44100, 0.5f, 4);
            const auto result = bench.run(input);
            EXPECT_EQ(maxAbsDifference(result.output.channel(0), input), 0.0f) << "shape " << shape << " mode " << mode;
            EXPECT_EQ(maxAbsDifference(result.output.channel(1), input), 0.0f) << "shape " << shape << " mode " << mode;
        }
}

TEST(VintageTremolo, SquareAtFullDepthIsSilentPastTheDutyThreshold)
{
    Q7EffectBench bench;
    auto& tremolo = bench.create<VintageTremolo>();
    bench.setParameter("Shape", 1.0f);
    bench.setParameter("Depth", 1.0f);
    bench.setParameter("Rate", 0.0f); // 0.25 Hz: a four-second cycle, long enough for the release to settle
    bench.prepare();
    const auto cycle = static_cast<std::int64_t>(44100 * 4);
    const auto output = bench.run(std::vector<float>(static_cast<std::size_t>(cycle), 1.0f)).output.channel(0);
    const float duty = tremolo.dutyThreshold();
    EXPECT_FLOAT_EQ(duty, 0.58f);
    // The phase starts at one increment; half a second after the threshold the
    // gain has fallen to its floor, 1e-8 squared.
    const auto silentFrom = static_cast<std::int64_t>((duty + 0.125f) * static_cast<float>(cycle));
    EXPECT_LT(peak(slice(output, silentFrom, cycle - silentFrom - 100)), 1e-6f);
    // Halfway to the threshold, at about sample 51156, the gate is well open.
    EXPECT_NEAR(output[static_cast<std::size_t>(duty * 0.5f * static_cast<float>(cycle))], 1.0f, 1e-3f)
        << "full level before the threshold";
}

TEST(VintageTremolo, SineAtFullDepthDipsToNearSilence)
{
    Q7EffectBench bench;
    bench.create<VintageTremolo>();
    bench.setParameter("Shape", 0.0f);
    bench.setParameter("Depth", 1.0f);
    bench.setParameter("Rate", 0.0f);
    bench.prepare();
    const auto output = bench.run(std::vector<float>(44100 * 4, 1.0f)).output.channel(0);
    const float lowest = *std::min_element(output.begin() + 44100, output.end());
    // g - g^3 peaks at 0.3849, so the curve reaches 2 x 0.3849 x 1.3 = 1.0007 and the gain dips to
    // 1 - 1.0007 = -0.0007, slightly below zero.
    EXPECT_NEAR(lowest, -0.0007f, 0.002f) << "g - g^3 + 0.3849 times 1.3 reaches just past 1";
}
