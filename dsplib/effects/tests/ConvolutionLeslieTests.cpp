/*
 * Gives a convolution effect valid, refused or no impulses and checks what it adds to its outputs.
 * The samples go in through setImpulses as a pointer, a frame count and a loop length, which is
 * also the length of one impulse. Because the effect adds to what its output holds, an in-place
 * run yields input plus effect and a separate run the effect alone.
 */
#include "dsplib/effects/modulation/ConvolutionLeslie.h"

#include <gtest/gtest.h>

#include <vector>

#include "ConvolutionLeslieWithImpulses.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::ConvolutionLeslie;
using TestSupport::ConvolutionLeslieWithImpulses;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

TEST(ConvolutionLeslie, WithoutImpulsesItLeavesBuffersAndFlagsAsTheyAre)
{
    Q7EffectBench bench;
    bench.create<ConvolutionLeslie>();
    Q7AudioBuffer input = Q7AudioBuffer::fromSignal(noise(256, 0.5f, 1), 2);
    Q7AudioBuffer output(2, 256);
    // A value that differs from the input, so clearing, copying or adding would each be noticed.
    output.fill(0.25f);
    const std::uint64_t flags = bench.processBlock(input, output, 0, 256, Fenn::Q7M::kxProcessOutputSilent);
    EXPECT_EQ(flags, Fenn::Q7M::kxProcessOutputSilent);
    for (int c = 0; c < 2; ++c)
        for (float x : output.channel(c))
            ASSERT_EQ(x, 0.25f);
}

// A loop length of 0 would divide by zero; one above 1024 would run past the history.
TEST(ConvolutionLeslie, RecordsItCannotHandleAreRefusedAndLeaveItPassingThrough)
{
    const std::vector<float> samples(4096, 0.5f);
    struct Case
    {
        const float* data;
        std::int64_t frames;
        std::int64_t loop;
        bool accepted;
        const char* why;
    };
    // 4096 frames divide into 4 impulses of 1024 or 64 of 64, while 63 frames cannot fill a single
    // impulse of 64.
    const Case cases[] = {
        {samples.data(), 4096, 0, false, "no loop: no impulse length"},
        {samples.data(), 4096, 1025, false, "longer than the history"},
        {samples.data(), 63, 64, false, "shorter than one impulse"},
        {nullptr, 4096, 64, false, "no data"},
        {samples.data(), 4096, 1024, true, "the longest impulse fits"},
        {samples.data(), 4096, 64, true, "64 impulses of 64"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& leslie = bench.create<ConvolutionLeslie>();
        EXPECT_EQ(leslie.setImpulses({c.data, c.frames, c.loop}), c.accepted) << c.why;
        EXPECT_EQ(leslie.numImpulses() > 0, c.accepted) << c.why;
        Q7RunOptions inPlace;
        inPlace.inPlace = true;
        const auto input = noise(2048, 0.5f, 2);
        const auto result = bench.run(input, inPlace);
        // Compares two truth values: a refused set must leave the input bit for bit as it was, and
        // an accepted one must alter it.
        EXPECT_EQ(maxAbsDifference(result.output.channel(0), input) == 0.0f, !c.accepted) << c.why;
    }
}

TEST(ConvolutionLeslie, TheNewestSampleMeetsImpulseValueOneAndTheOldestValueZero)
{
    Q7EffectBench bench;
    bench.create<ConvolutionLeslieWithImpulses>();
    bench.setParameter("Speed", 0.0f); // holds the first impulse
    // Must use the same count and length as the set inside the effect, since these values are the
    // expected output.
    const auto impulses = TestSupport::rotatingImpulses(8, 64);
    const auto output = bench.run(impulse(128)).output.channel(0);
    // The stored sample is 0.1 x (left + right) = 0.2.
    for (int n = 0; n < 63; ++n)
        EXPECT_NEAR(output[static_cast<std::size_t>(n)], 0.2f * impulses[static_cast<std::size_t>(n + 1)], 1e-6f) << n;
    // Output 0 meets value 1 and output 62 meets value 63, so output 63 wraps round to value 0.
    // One sample later the impulse has left the 64 samples being convolved.
    EXPECT_NEAR(output[63], 0.2f * impulses[0], 1e-6f);
    EXPECT_NEAR(output[64], 0.0f, 1e-6f);
}

TEST(ConvolutionLeslie, ItAddsToWhatItsOutputsHold)
{
    const auto input = noise(4096, 0.5f, 3);
    std::vector<float> effectAlone;
    {
        Q7EffectBench bench;
        bench.create<ConvolutionLeslieWithImpulses>();
        effectAlone = bench.run(input).output.channel(0);
    }
    Q7EffectBench bench;
    bench.create<ConvolutionLeslieWithImpulses>();
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    const auto mixed = bench.run(input, inPlace).output.channel(0);
    std::vector<float> expected(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        expected[i] = input[i] + effectAlone[i];
    EXPECT_LT(maxAbsDifference(mixed, expected), 1e-5f);
    // Without this check a silent effect would pass the sum above.
    EXPECT_GT(rms(effectAlone), 0.01f);
}

TEST(ConvolutionLeslie, FullSpeedStepsThroughTenTimesOneMoreThanTheImpulsesPerSecond)
{
    Q7EffectBench bench;
    auto& leslie = bench.create<ConvolutionLeslieWithImpulses>();
    bench.setParameter("Speed", 1.0f);
    bench.run(noise(4410, 0.5f, 4)); // a tenth of a second: (8 + 1) x 10 / 10 = 9 impulses, once round and one on
    // One frame moves the rotor by 90 / 44100, about 0.002 of an impulse, so the tolerance allows
    // about five frames.
    EXPECT_NEAR(leslie.rotorPosition(), 1.0f, 1e-2f);
}
