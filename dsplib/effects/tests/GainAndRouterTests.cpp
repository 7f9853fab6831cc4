// The mixer fader with its meters, and the channel router that fills the six surround
// outputs from chosen inputs.
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/utility/ChannelRouter.h"
#include "dsplib/effects/utility/Gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::ChannelRouter;
using Fenn::Q7M::Gain;
using Fenn::Q7M::kxProcessInputSilent;
using Fenn::Q7M::kxProcessOutputSilent;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;
constexpr std::uint64_t surroundBit = 0x100000;
constexpr std::uint64_t centreBit = 0x200000;
constexpr std::uint64_t lfeBit = 0x400000;

/** The gain a fader setting gives once the glide is over: a stream change snaps it. */
float settledGain(Q7EffectBench& bench, float fader)
{
    bench.effect().setParameter(Gain::Vol, fader);
    bench.prepare();
    return bench.run(std::vector<float>(512, 1.0f)).output.channel(0).back();
}

float meter(Q7EffectBench& bench, std::uint32_t key)
{
    const auto value = bench.readValue<float>(key);
    EXPECT_TRUE(value.has_value());
    return value.value_or(-1.0f);
}

/** What a meter shows for a value: 0 dB is 1, -100 dB and below 0. */
float meterOf(float v)
{
    return std::max(20.0f * std::log10(v), -100.0f) * 0.01f + 1.0f;
}

/** The normalised value of a source menu item. */
float sourceValue(ChannelRouter::Source source)
{
    return static_cast<float>(source) / 6.0f;
}

Q7BenchSettings sixChannels()
{
    Q7BenchSettings settings;
    settings.numInputs = 6;
    settings.numOutputs = 6;
    return settings;
}

/** Six different signals, so that a mixed-up channel shows. */
Q7AudioBuffer sixSignals(std::int64_t frames)
{
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < 6; ++c)
        channels.push_back(sine(frames, 200.0 + 150.0 * c, rate, 0.1f + 0.1f * static_cast<float>(c)));
    return Q7AudioBuffer::fromChannels(channels);
}

} // namespace

TEST(GainTest, TheFaderLawSpansMinus100ToPlus24DecibelsAndMutesAtTheBottom)
{
    struct Case
    {
        float fader;
        float gain;
        const char* reason;
    };
    const Case cases[] = {
        {1.0f, 15.848932f, "the top is +24 dB"},
        {0.806452f, 1.0f, "the default is the value nearest 0 dB"},
        {0.5f, 0.012589254f, "half way is -38 dB"},
        {0.001f, 1.01437e-5f, "just above the bottom still sounds (-99.876 dB)"},
        {0.00099f, 0.0f, "below 0.001 the fader mutes"},
        {0.0f, 0.0f, "the bottom mutes"},
    };
    Q7EffectBench bench;
    bench.create<Gain>();
    for (const Case& c : cases)
        EXPECT_NEAR(settledGain(bench, c.fader), c.gain, 1e-4f * c.gain + 1e-9f) << c.reason;
}

TEST(GainTest, SmallModeMakesTheFaderATrimOfFourTimesTheSquare)
{
    Q7EffectBench bench;
    auto& gain = bench.create<Gain>();
    EXPECT_EQ(bench.displayText("Vol", 1.0f), "24.00 dB");
    EXPECT_EQ(bench.displayText("Vol", 0.0005f), "-inf dB");
    EXPECT_TRUE(bench.writeData(Gain::KeySmallMode, nullptr, 0));
    EXPECT_TRUE(gain.isSmallMode());
    EXPECT_NEAR(settledGain(bench, 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(settledGain(bench, 1.0f), 4.0f, 1e-5f);
    EXPECT_EQ(bench.displayText("Vol", 1.0f), "+12.0 dB") << "described as a trim now";
    EXPECT_FALSE(bench.writeData(Fenn::Q7M::kxFourCC("smol"), nullptr, 0)) << "other keys are refused";
}

TEST(GainTest, ANewSettingGlidesOverAboutTenMilliseconds)
{
    Q7EffectBench bench;
    bench.create<Gain>();
    bench.run(std::vector<float>(4410, 1.0f));
    bench.setParameter("Vol", 1.0f);
    const auto out = bench.run(std::vector<float>(4410, 1.0f)).output.channel(0);
    EXPECT_LT(out[0], 1.5f) << "no jump";
    // A one-pole glide of 10 ms is 63 % of the way after 441 samples.
    EXPECT_NEAR(out[440], 1.0f + 0.632f * (15.8489f - 1.0f), 0.3f);
    EXPECT_NEAR(out.back(), 15.8489f, 0.01f);
}

TEST(GainTest, AMeterReadGivesTheValueAndHalvesItForTheNextRead)
{
    Q7EffectBench bench;
    bench.create<Gain>();
    bench.run(Q7AudioBuffer::fromChannels({std::vector<float>(512, 0.5f), std::vector<float>(512, -0.25f)}));
    EXPECT_NEAR(meter(bench, Gain::KeyPeakLeft), meterOf(0.5f), 1e-4f);
    EXPECT_NEAR(meter(bench, Gain::KeyPeakLeft), meterOf(0.25f), 1e-4f) << "read twice without processing";
    EXPECT_EQ(meter(bench, Gain::KeyPeakRight), 0.0f) << "negative samples do not raise a peak";
    EXPECT_FALSE(bench.readValue<float>(Fenn::Q7M::kxFourCC("omtx")).has_value());
}

TEST(GainTest, TheRmsMeterFollowsTheMonoSumOverSevenTenthsOfASecond)
{
    Q7EffectBench bench;
    bench.create<Gain>();
    bench.run(std::vector<float>(static_cast<std::size_t>(rate), 0.5f));
    EXPECT_NEAR(meter(bench, Gain::KeyRms), meterOf(0.5f), 1e-3f);
    // Left and right out of phase cancel in the mono sum: the window empties.
    bench.run(Q7AudioBuffer::fromChannels({std::vector<float>(44100, 0.5f), std::vector<float>(44100, -0.5f)}));
    EXPECT_EQ(meter(bench, Gain::KeyRms), 0.0f);
}

TEST(GainTest, AfterLoudNoiseLeavesTheWindowTheRmsMeterReadsNothing)
{
    // Squares of noise do not cancel exactly in a running sum: what the rounding leaves
    // must stay below the meter's scale, not read as a level of its own.
    Q7EffectBench bench;
    bench.create<Gain>();
    bench.run(noise(static_cast<std::int64_t>(rate), 1.0f, 3));
    bench.run(silence(static_cast<std::int64_t>(rate)));
    EXPECT_EQ(meter(bench, Gain::KeyRms), 0.0f);
}

TEST(GainTest, TheRmsMeterStaysANumberWhenTheRunningSumRoundsBelowZero)
{
    // One huge sample, then quiet ones too small to register in the running sum beside
    // it, then silence: once the huge one has left the window, the quiet ones leave a
    // sum that never held them, and it would sink below zero (a NaN meter).
    Q7EffectBench bench;
    bench.create<Gain>();
    const auto window = static_cast<std::size_t>(0.7f * rate);
    std::vector<float> signal(window, 0.01f);
    signal[0] = 2000.0f;
    signal.resize(2 * window + 100, 0.0f);
    bench.run(signal);
    const float value = meter(bench, Gain::KeyRms);
    EXPECT_FALSE(std::isnan(value));
    EXPECT_EQ(value, 0.0f);
    // Kept at zero, the sum measures the next quiet signal as it is, not as a deficit.
    bench.run(std::vector<float>(window + 100, 0.01f));
    EXPECT_NEAR(meter(bench, Gain::KeyRms), meterOf(0.01f), 0.01f);
    // A new stream at the same rate starts from an empty window.
    bench.run(noise(30000, 1.0f, 9));
    bench.prepare();
    bench.run(silence(512));
    EXPECT_EQ(meter(bench, Gain::KeyRms), 0.0f);
}

TEST(GainTest, AfterTheWindowOfFlaggedSilenceTheMetersReadZeroAndNothingIsWritten)
{
    Q7EffectBench bench;
    bench.create<Gain>();
    bench.run(std::vector<float>(4096, 0.5f));
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto quiet = bench.run(silence(static_cast<std::int64_t>(0.7f * rate) + 2048), flagged);
    EXPECT_TRUE(quiet.reportedSilent(quiet.blockFlags.size() - 1));
    EXPECT_FALSE(quiet.reportedSilent(0)) << "the meter window is the tail";
    EXPECT_EQ(meter(bench, Gain::KeyPeakLeft), 0.0f);
    EXPECT_EQ(meter(bench, Gain::KeyRms), 0.0f);
}

TEST(ChannelRouterTest, EachOutputTakesItsChosenInputAndTheFlagsFollow)
{
    struct Case
    {
        ChannelRouter::Parameter output;
        ChannelRouter::Source source;
        std::uint64_t incoming;
        std::uint64_t expected; ///< activity bits after the call
        const char* reason;
    };
    const Case cases[] = {
        {ChannelRouter::OutL, ChannelRouter::Left, surroundBit | centreBit | lfeBit, surroundBit | centreBit | lfeBit,
         "at the defaults every channel passes and the groups stay active"},
        {ChannelRouter::OutC, ChannelRouter::Off, surroundBit | centreBit | lfeBit, surroundBit | lfeBit,
         "a centre that is Off is silent and no longer active"},
        {ChannelRouter::OutLs, ChannelRouter::Left, 0, surroundBit,
         "the front pair always carries signal, so Ls from Left makes the surround pair active"},
        {ChannelRouter::OutLFE, ChannelRouter::Center, centreBit, centreBit | lfeBit,
         "the LFE fed from an active centre is active"},
        {ChannelRouter::OutLFE, ChannelRouter::SurroundLeft, centreBit, centreBit,
         "the LFE fed from an inactive surround channel stays inactive"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench(sixChannels());
        bench.create<ChannelRouter>();
        bench.effect().setParameter(c.output, sourceValue(c.source));
        auto input = sixSignals(512);
        Q7AudioBuffer output(6, 512);
        const auto flags = bench.processBlock(input, output, 0, 512, c.incoming | 0x800000);
        EXPECT_EQ(flags & 0xF00000, c.expected) << c.reason;
        for (int o = 0; o < 6; ++o)
        {
            const int source = o == c.output ? c.source : o + 1;
            const auto expected = source == ChannelRouter::Off ? silence(512) : input.channel(source - 1);
            EXPECT_EQ(output.channel(o), expected) << c.reason << ", output " << o;
        }
    }
}

TEST(ChannelRouterTest, RoutingInPlaceReadsEveryInputBeforeWritingAnyOutput)
{
    // A patch renders its parts over one set of buffers: a swap must not read a channel
    // it has already overwritten.
    Q7EffectBench bench(sixChannels());
    auto& router = bench.create<ChannelRouter>();
    router.setParameter(ChannelRouter::OutL, sourceValue(ChannelRouter::Right));
    router.setParameter(ChannelRouter::OutR, sourceValue(ChannelRouter::Left));
    router.setParameter(ChannelRouter::OutLs, sourceValue(ChannelRouter::Center));
    router.setParameter(ChannelRouter::OutC, sourceValue(ChannelRouter::SurroundLeft));
    const auto original = sixSignals(512);
    auto buffers = original;
    float** pointers = buffers.pointers();
    std::uint64_t flags = 0;
    router.process(pointers, pointers, 512, &flags, 0);
    EXPECT_EQ(buffers.channel(0), original.channel(1));
    EXPECT_EQ(buffers.channel(1), original.channel(0));
    EXPECT_EQ(buffers.channel(2), original.channel(4));
    EXPECT_EQ(buffers.channel(4), original.channel(2));
}

TEST(ChannelRouterTest, ACallLongerThanThePreparedBlockIsRoutedWhole)
{
    Q7BenchSettings settings = sixChannels();
    settings.blockSize = 64;
    Q7EffectBench bench(settings);
    bench.create<ChannelRouter>();
    bench.effect().setParameter(ChannelRouter::OutRs, 0.0f);
    auto input = sixSignals(1000);
    Q7AudioBuffer output(6, 1000);
    output.fill(0.25f);
    bench.processBlock(input, output, 0, 1000, 0);
    EXPECT_EQ(output.channel(0), input.channel(0));
    EXPECT_EQ(output.channel(5), input.channel(5));
    EXPECT_EQ(output.channel(3), silence(1000)) << "zeros for every sample, not only the first block";
    EXPECT_EQ(bench.processAllocations(), 0u);
}

TEST(ChannelRouterTest, FlaggedSilentInputIsReportedSilentAndNothingIsWritten)
{
    Q7EffectBench bench(sixChannels());
    bench.create<ChannelRouter>();
    Q7AudioBuffer input(6, 256);
    Q7AudioBuffer output(6, 256);
    output.fill(0.25f);
    const auto flags = bench.processBlock(input, output, 0, 256, kxProcessInputSilent | centreBit);
    EXPECT_NE(flags & kxProcessOutputSilent, 0u);
    EXPECT_NE(flags & centreBit, 0u) << "the activity bits are left as they came";
    EXPECT_EQ(peak(output.channel(0)), 0.25f);
    EXPECT_EQ(output.channel(4)[0], 0.25f);
}
