/*
 * Runs test signals through the compressor and checks the gain it applies, its dry path and the
 * meter readings it gives under four-character keys. Each test or table case builds its own bench,
 * so no envelope, setting or held maximum carries over. The gain tests start from prepared(), with
 * thresholdAt() and ratioAt() turning decibels and ratios into normalised values. The meter tests
 * keep the default settings and depend on the order of their reads, because a read changes what
 * the next one returns.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/dynamics/Dyn3Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Dyn3Compressor;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

/** A square wave of the given peak: every sample has the same magnitude, so a peak
    detector settles on it exactly. */
std::vector<float> square(std::int64_t frames, float amplitude, std::int64_t period = 100)
{
    std::vector<float> signal(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i)
        signal[static_cast<std::size_t>(i)] = (i % period) < period / 2 ? amplitude : -amplitude;
    return signal;
}

float decibelsOf(float amplitude)
{
    return 20.0f * std::log10(amplitude);
}

float thresholdAt(float dB)
{
    // The normalised range 0 to 1 covers -60 to 0 dB, so -20 dB becomes 40 / 60 = 0.667.
    return (dB + 60.0f) / 60.0f;
}

float ratioAt(float ratio)
{
    // The parameter is linear in the slope 1 - 1/ratio, not in the ratio: 1:1 gives 0, 4:1 gives
    // 0.75 / 0.99 = 0.758 and 100:1 gives 1.
    return (1.0f - 1.0f / ratio) / 0.99f;
}

/** A compressor with the given settings in place from its first sample. */
Dyn3Compressor& prepared(Q7EffectBench& bench,
                         std::initializer_list<std::pair<Dyn3Compressor::Parameter, float>> settings)
{
    auto& compressor = bench.create<Dyn3Compressor>();
    for (const auto& [parameter, value] : settings)
        compressor.setParameter(parameter, value);
    // The curve glides to new settings; a new stream starts on them.
    bench.prepare();
    return compressor;
}

} // namespace

TEST(Dyn3Compressor, RatioOneToOneChangesNoGainWhateverTheLevel)
{
    Q7EffectBench bench;
    // Output at 0 takes out the make-up gain, which would otherwise scale the signal and spoil the
    // exact comparison below.
    prepared(bench, {{Dyn3Compressor::Ratio, 0.0f}, {Dyn3Compressor::Threshold, 0.0f}, {Dyn3Compressor::Output, 0.0f}});
    const auto input = noise(22050, 0.9f, 3);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input) << "-60 dB threshold, loud noise: still no gain change";
    EXPECT_EQ(*bench.readValue<float>(kxFourCC("rmet")), 0.0f) << "the meter never left 1";
}

TEST(Dyn3Compressor, OutputLevelsFollowTheKneeAndTheRatio)
{
    struct Case
    {
        float knee;
        float inputDb;
        float outputDb;
        const char* why;
    };
    // Threshold -20 dB, 4:1, no make-up.
    const Case cases[] = {
        {0.0f, -30.0f, -30.0f, "hard knee: below the threshold the gain is 1"},
        {0.0f, -8.0f, -17.0f, "hard knee: 12 dB over comes out 3 dB over"},
        {1.0f, -40.0f, -40.0f, "30 dB knee: below its lower edge (-35 dB) the gain is 1"},
        {1.0f, -20.0f, -22.8125f, "30 dB knee: at its centre 3/4 x 30/8 dB of reduction"},
        {1.0f, 0.0f, -15.0f, "30 dB knee: above its upper edge (-5 dB) the ratio holds"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        prepared(bench, {{Dyn3Compressor::Threshold, thresholdAt(-20.0f)},
                         {Dyn3Compressor::Ratio, ratioAt(4.0f)},
                         {Dyn3Compressor::Knee, c.knee},
                         {Dyn3Compressor::Output, 0.0f}});
        const float amplitude = std::pow(10.0f, c.inputDb / 20.0f);
        const auto result = bench.run(square(22050, amplitude));
        // The last 4410 of the 22050 samples are measured, which leaves the detector 0.4 s to
        // settle first. With -8 dB in, the excess over the threshold is 12 dB, a quarter of it
        // remains, and the peak reads -17 dB.
        const float out = peak(slice(result.output.channel(0), 17640, 4410));
        EXPECT_NEAR(decibelsOf(out), c.outputDb, 0.05f) << c.why;
    }
}

TEST(Dyn3Compressor, BelowAHardKneeTheSignalPassesBitForBit)
{
    Q7EffectBench bench;
    prepared(bench, {{Dyn3Compressor::Threshold, thresholdAt(-20.0f)},
                     {Dyn3Compressor::Ratio, ratioAt(4.0f)},
                     {Dyn3Compressor::Knee, 0.0f},
                     {Dyn3Compressor::Output, 0.0f}});
    // An amplitude of 0.05 is about -26 dB, 6 dB under the threshold, so the gain has to be
    // exactly 1 for the samples to compare equal.
    const auto input = sine(22050, 1000.0, rate, 0.05f);
    EXPECT_EQ(bench.run(input).output.channel(1), input);
}

TEST(Dyn3Compressor, MixZeroPassesTheInputWhateverTheGain)
{
    Q7EffectBench bench;
    prepared(bench, {{Dyn3Compressor::Threshold, 0.0f}, {Dyn3Compressor::Ratio, 1.0f}, {Dyn3Compressor::Mix, 0.0f}});
    const auto input = noise(22050, 0.9f, 4);
    EXPECT_EQ(bench.run(input).output.channel(0), input) << "100:1 at -60 dB with 15 dB of make-up, all dry";
    // Without this reading the test would also pass for a compressor that had not reduced
    // anything.
    EXPECT_LT(*bench.readValue<float>(kxFourCC("rmet")), -0.3f) << "while the gain itself was far down";
}

TEST(Dyn3Compressor, TheRmsMeterHoldsItsMaximumUntilReadThenReadsZeroAfterSilence)
{
    Q7EffectBench bench;
    bench.create<Dyn3Compressor>();
    bench.run(sine(44100, 1000.0, rate, 0.5f));
    // A full window of silence: the window has emptied, only the held maximum remains.
    bench.run(silence(44100));
    // The RMS of a sine is its peak over the square root of 2: 0.354, or -9.03 dB. The meter maps
    // -100 to 0 dB onto 0 to 1, so about 0.91 is expected.
    const float sineRms = 0.5f / std::sqrt(2.0f);
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("iRMt")), decibelsOf(sineRms) / 100.0f + 1.0f, 1e-3f);
    EXPECT_GT(*bench.readValue<float>(kxFourCC("RMmt")), 0.9f) << "the output with its make-up";
    // The reads above cleared the held maxima, so this run can only collect new ones, and its
    // input is silent.
    bench.run(silence(22050));
    EXPECT_EQ(*bench.readValue<float>(kxFourCC("iRMt")), 0.0f) << "the maximum was cleared, silence added nothing";
    EXPECT_EQ(*bench.readValue<float>(kxFourCC("RMmt")), 0.0f);
}

TEST(Dyn3Compressor, PeakMetersHalveOnEveryRead)
{
    Q7EffectBench bench;
    bench.create<Dyn3Compressor>();
    auto stereo = TestSupport::Q7AudioBuffer::fromChannels({square(4410, 0.5f), square(4410, 0.25f)});
    bench.run(stereo);
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("imtl")), decibelsOf(0.5f) / 100.0f + 1.0f, 1e-5f);
    // Halving the amplitude takes off 6.02 dB, so the reading goes from about 0.940 to 0.880. The
    // right meter, read next for the first time, still has its full 0.25: reading one side leaves
    // the other alone.
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("imtl")), decibelsOf(0.25f) / 100.0f + 1.0f, 1e-5f);
    EXPECT_NEAR(*bench.readValue<float>(kxFourCC("imtr")), decibelsOf(0.25f) / 100.0f + 1.0f, 1e-5f);
    EXPECT_FALSE(bench.readValue<float>(kxFourCC("lmet")).has_value()) << "a key it does not answer";
}

TEST(Dyn3Compressor, ARateTooLowForOneSampleOfMeterStillHasAWindowOfOne)
{
    Q7BenchSettings settings;
    settings.sampleRate = 1.0f;
    settings.blockSize = 4;
    Q7EffectBench bench(settings);
    bench.create<Dyn3Compressor>();
    const auto result = bench.run(noise(64, 0.5f, 5));
    EXPECT_TRUE(allFinite(result.output.channel(0)));
    const float reading = *bench.readValue<float>(kxFourCC("iRMt"));
    // Both comparisons are false for NaN, so this also catches a division by an empty window.
    EXPECT_TRUE(reading > 0.0f && reading <= 1.0f) << reading;
}
