/*
 * Tests the bench itself with a simple gain effect whose output can be worked out by hand, and
 * then the signal helpers used for measuring. Each bench test creates its effect first, sets
 * parameters or keyed data, and compares what comes back from run with the expected samples.
 * Stream and parent calls are checked from the effect's side as well, so both directions of the
 * link are covered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/core/tests/TestGainEffect.h"

using namespace Fenn::Q7M;
using DspTest::TestGainEffect;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
namespace Q7Signals = TestSupport::Q7Signals;

TEST(Q7EffectBench, ATrivialEffectProcessesEverySignalWithoutAllocating)
{
    Q7EffectBench bench;
    bench.create<TestGainEffect>();
    const std::int64_t frames = 44100;
    const std::vector<float> signals[] = {
        Q7Signals::impulse(frames, 100),
        Q7Signals::sine(frames, 1000.0, 44100.0),
        Q7Signals::sweep(frames, 20.0, 20000.0, 44100.0),
        Q7Signals::noise(frames),
        Q7Signals::silence(frames),
    };
    for (const auto& signal : signals)
    {
        // The bench is reused, so each signal meets the state the previous one left. The one
        // signal goes to both input channels, which is why both outputs are compared with it.
        const auto result = bench.run(signal);
        EXPECT_EQ(result.allocations, 0u);
        EXPECT_EQ(Q7Signals::maxAbsDifference(result.output.channel(0), signal), 0.0f) << "unity gain";
        EXPECT_EQ(Q7Signals::maxAbsDifference(result.output.channel(1), signal), 0.0f);
    }
    // The running total since create, covering all five runs, while result.allocations covers one.
    EXPECT_EQ(bench.processAllocations(), 0u);
}

TEST(Q7EffectBench, ParametersAreSetByNameAndShownThroughTheirTypes)
{
    Q7EffectBench bench;
    auto& fx = bench.create<TestGainEffect>();
    EXPECT_EQ(bench.parameterIndex("Invert"), TestGainEffect::kInvert);
    // parameterIndex reports an unknown name by its result; setParameter with the same name would
    // fail the test.
    EXPECT_EQ(bench.parameterIndex("Nothing"), -1);
    EXPECT_EQ(bench.displayText("Gain"), "1.00 x");

    bench.setParameter("Gain", 0.25f);
    EXPECT_EQ(bench.getParameter("Gain"), 0.25f);
    // A normalised 0.25 reads as a plain 0.5, and Invert below turns the same gain into a target
    // of -0.5.
    EXPECT_FLOAT_EQ(bench.plainValue("Gain"), 0.5f);
    EXPECT_FLOAT_EQ(fx.target, 0.5f);

    bench.setParameterText("Invert", "On");
    EXPECT_EQ(bench.getParameter("Invert"), 1.0f);
    EXPECT_EQ(bench.displayText("Invert"), "On ");
    EXPECT_FLOAT_EQ(fx.target, -0.5f);

    bench.setParameterText("Gain", "2");
    EXPECT_EQ(bench.displayText("Gain"), "2.00 x");
    // Formats the value passed in; the parameter itself is not changed.
    EXPECT_EQ(bench.displayText("Trim", 0.5f), "50 %");
}

TEST(Q7EffectBench, TheGainSettlesThroughTheSmoothingStep)
{
    Q7EffectBench bench;
    bench.create<TestGainEffect>();
    bench.setParameter("Gain", 0.0f);
    const auto result = bench.run(Q7Signals::sine(22050, 441.0, 44100.0));
    // 441 Hz at 44100 Hz has a period of 100 samples, so this slice holds one full cycle, whose
    // peak would be near zero had the gain jumped to its target.
    const auto start = Q7Signals::slice(result.output.channel(0), 0, 100);
    const auto end = Q7Signals::slice(result.output.channel(0), 21000, 1000);
    EXPECT_GT(Q7Signals::peak(start), 0.1f) << "the gain ramps, it does not jump";
    EXPECT_LT(Q7Signals::peak(end), 1e-3f);
}

TEST(Q7EffectBench, BlockSizeOffsetsAndInPlaceProcessingGiveTheSameOutput)
{
    const auto input = Q7Signals::noise(10000, 0.5f, 7);
    // Every render gets a new bench and effect, so the gain ramp starts from the same state and
    // the outputs can be compared exactly.
    auto render = [&](Q7RunOptions options) {
        Q7EffectBench bench;
        bench.create<TestGainEffect>();
        bench.setParameter("Gain", 0.2f);
        return bench.run(input, options).output;
    };
    const auto reference = render({});
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    Q7RunOptions fresh;
    fresh.useOffsets = false;
    Q7RunOptions freshInPlace = fresh;
    freshInPlace.inPlace = true;
    for (const auto& options : {inPlace, fresh, freshInPlace})
        EXPECT_EQ(Q7Signals::maxAbsDifference(render(options), reference), 0.0f);

    Q7RunOptions odd;
    // 37 does not divide 10000: 270 full blocks cover 9990 frames and a last one carries 10. The
    // check is on the frame count alone.
    odd.blockSize = 37;
    EXPECT_EQ(render(odd).numFrames(), 10000);
}

TEST(Q7EffectBench, KeyedDataIsWrittenAndReadBothWays)
{
    Q7EffectBench bench;
    auto& fx = bench.create<TestGainEffect>();
    EXPECT_TRUE(bench.writeValue(TestGainEffect::kKeyGain, 1.5f));
    EXPECT_FLOAT_EQ(bench.plainValue("Gain"), 1.5f);
    // The literal 1.5 is a double, so writeValue sends sizeof(double) bytes where the float above
    // was accepted.
    EXPECT_FALSE(bench.writeValue(TestGainEffect::kKeyGain, 1.5)) << "a block of another size is refused";
    EXPECT_FALSE(bench.writeData(kxFourCC("none"), "x", 1)) << "an unknown key is refused";

    bench.run(Q7Signals::sine(22050, 1000.0, 44100.0, 0.5f));
    const auto peak = bench.readValue<float>(TestGainEffect::kKeyPeak);
    ASSERT_TRUE(peak.has_value());
    // The gain of 1.5 written above times the tone's amplitude of 0.5 gives 0.75.
    EXPECT_NEAR(*peak, 0.75f, 0.01f);
    EXPECT_TRUE(bench.readData(kxFourCC("none")).empty());

    // The bench is the effect's parent: what it answers and what it is offered.
    bench.answerParentKey(kxFourCC("grve"), {1, 2, 3});
    std::size_t size = 0;
    EXPECT_NE(fx.getParent()->getData(kxFourCC("grve"), &size), nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(fx.getParent()->getData(kxFourCC("Q7pp"), &size), nullptr) << "no patch around a bench";
    // size still held 3 from the previous answer, so the 0 shows that the base class writes it for
    // an absent key.
    EXPECT_EQ(size, 0u);
    fx.getParent()->setData(kxFourCC("play"), "\x01", 1);
    ASSERT_EQ(bench.offeredData().count(kxFourCC("play")), 1u);
    EXPECT_EQ(bench.offeredData().at(kxFourCC("play")), std::vector<std::uint8_t>{1});
}

TEST(Q7EffectBench, StreamChangesReachTheEffect)
{
    Q7BenchSettings settings;
    settings.streamAtConstruction = true;
    settings.sampleRate = 48000.0f;
    Q7EffectBench bench(settings);
    auto& fx = bench.create<TestGainEffect>();
    // The tail is a fifth of a second: 48000 / 5 = 9600 samples, and 19200 after the rate doubles.
    EXPECT_EQ(fx.getTailLength(), 9600);
    bench.setSampleRate(96000.0f);
    EXPECT_EQ(fx.getTailLength(), 19200);
    bench.setBlockSize(16);
    EXPECT_FLOAT_EQ(fx.getSmoothingStep(), 32.0f / 96000.0f);
    EXPECT_TRUE(bench.setTempo(90.0));
    // 96000 × 60 / 90 = 64000 samples, which needs both the new rate and the new tempo.
    EXPECT_DOUBLE_EQ(bench.stream().samplesPerBeat, 96000.0 * 60.0 / 90.0);
    bench.setChannels(2, 1);
    // run works on eight channels internally but returns only the stream's declared outputs.
    EXPECT_EQ(bench.run(Q7Signals::impulse(64)).output.numChannels(), 1);
}

TEST(Q7EffectBench, AMeasuredToneHasItsAmplitude)
{
    const auto tone = Q7Signals::sine(44100, 1000.0, 44100.0, 0.25f);
    EXPECT_NEAR(Q7Signals::toneAmplitude(tone, 1000.0, 44100.0), 0.25f, 1e-4f);
    // One second holds whole cycles of both 1000 Hz and 3000 Hz, so the tone barely leaks into the
    // other measurement.
    EXPECT_LT(Q7Signals::toneAmplitude(tone, 3000.0, 44100.0), 1e-4f);
    EXPECT_NEAR(Q7Signals::rms(tone), 0.25f / std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(Q7Signals::decibels(0.5, 1.0), -6.0206, 1e-4);
    EXPECT_EQ(Q7Signals::firstAbove(Q7Signals::impulse(10, 4), 0.5f), 4);
    // The same arguments must give the same noise, or renders of it could not be compared between
    // runs.
    EXPECT_EQ(Q7Signals::noise(100, 0.5f, 3), Q7Signals::noise(100, 0.5f, 3));
    EXPECT_LE(Q7Signals::peak(Q7Signals::noise(10000)), 0.5f);
    EXPECT_TRUE(Q7Signals::allFinite(Q7Signals::sweep(1000, 20.0, 20000.0, 44100.0)));
    EXPECT_TRUE(Q7Signals::isSilent(Q7Signals::silence(10)));
}

// Bit-exactness checks name the first sample that differs; a NaN that an effect passes
// on unchanged must not count as a difference, and -0 is not +0.
TEST(Q7EffectBench, TheFirstBitDifferenceIsFoundAndANaNEqualsItself)
{
    const std::vector<float> a = {1.0f, std::nanf(""), 0.0f, 2.0f};
    EXPECT_EQ(Q7Signals::firstBitDifference(a, a), -1);
    // Both calls answer 2 for different reasons: here the sign of zero differs at index 2, below
    // the second list ends after two samples.
    EXPECT_EQ(Q7Signals::firstBitDifference(a, {1.0f, std::nanf(""), -0.0f, 2.0f}), 2);
    EXPECT_EQ(Q7Signals::firstBitDifference(a, {1.0f, std::nanf("")}), 2) << "only the lengths differ";
}
