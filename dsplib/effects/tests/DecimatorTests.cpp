#include "dsplib/effects/drive/Decimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EventLog.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Decimator;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// A hold rate for a given normalised Sample Rate: r / (500 x 100^p).
float periodFor(float p, float rate)
{
    return rate / (500.0f * std::pow(100.0f, p));
}

} // namespace

TEST(Decimator, MixZeroGivesTheInputBitForBitInEveryMode)
{
    for (const bool antiAlias : {false, true})
    {
        Q7EffectBench bench;
        auto& decimator = bench.create<Decimator>();
        decimator.setParameter(Decimator::BitDepth, 0.2f);
        decimator.setParameter(Decimator::Clip, 0.6f);
        decimator.setParameter(Decimator::Noise, 0.5f);
        decimator.setParameter(Decimator::Rectify, 0.5f);
        decimator.setParameter(Decimator::SampleRate, 0.3f);
        decimator.setParameter(Decimator::AntiAlias, antiAlias ? 1.0f : 0.0f);
        decimator.setParameter(Decimator::LfoDepth, 0.9f);
        decimator.setParameter(Decimator::Mix, 0.0f);
        bench.prepare();
        const auto input = noise(22050, 0.7f, 31);
        const auto output = bench.run(input).output;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(output.channel(c).data(), input.data(), input.size() * sizeof(float)), 0)
                << (antiAlias ? "anti-alias" : "plain") << ", channel " << c;
    }
}

TEST(Decimator, FiftyKilohertzOnA44k1StreamTakesEverySampleAndOnlyQuantises)
{
    Q7EffectBench bench;
    auto& decimator = bench.create<Decimator>();
    // Sample Rate 50 kHz (the default) would hold for 0.882 samples: raised to 1.
    EXPECT_FLOAT_EQ(decimator.holdPeriod(), 1.0f);

    // At 16 bit every sample passes nearly unchanged; only the DC blocker (about 16 Hz)
    // acts, shifting a 1 kHz sine by about 0.016 rad.
    const auto input = sine(44100, 1000.0, 44100.0, 0.5f);
    const auto output = bench.run(input).output.channel(0);
    EXPECT_LT(maxAbsDifference(slice(output, 22050, 22050), slice(input, 22050, 22050)), 0.01f);

    // At one bit (scale 1, step 0.25) every sample is still taken anew: the output jumps
    // by 0.25 wherever the sine crosses the level at -0.126, twice a cycle.
    decimator.setParameter(Decimator::BitDepth, 0.0f);
    const auto coarse = bench.run(input).output.channel(0);
    int jumps = 0;
    for (std::size_t i = 22051; i < 22051 + 441; ++i)
    {
        const float d = std::abs(coarse[i] - coarse[i - 1]);
        EXPECT_TRUE(d < 1e-3f || std::abs(d - 0.25f) < 1e-3f) << i << ": a step or the blocker's drift";
        jumps += d > 0.2f;
    }
    EXPECT_GE(jumps, 19) << "ten cycles";
}

TEST(Decimator, NeitherTheLfoNorTheEnvelopeTakesTheHoldRateOutOfRange)
{
    const struct
    {
        float lfoDepth;
        float envDepth;
        float sampleRate;
        const char* why;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, "the LFO lowers a 500 Hz hold rate a hundred times"},
        {0.0f, 0.5f, 1.0f, "the LFO raises a 50 kHz rate past the stream's"},
        {0.5f, 1.0f, 0.0f, "a loud input lowers the rate ten thousand times"},
        {0.5f, 0.0f, 1.0f, "a loud input raises it past the stream's"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& decimator = bench.create<Decimator>();
        decimator.setParameter(Decimator::LfoDepth, c.lfoDepth);
        decimator.setParameter(Decimator::EnvDepth, c.envDepth);
        decimator.setParameter(Decimator::EnvAttack, 0.0f);
        decimator.setParameter(Decimator::SampleRate, c.sampleRate);
        decimator.setParameter(Decimator::LfoRate, 1.0f);
        bench.prepare();
        const auto input = noise(512, 0.9f, 32);
        float lowest = 1e9f, highest = 0.0f;
        for (int block = 0; block < 200; ++block)
        {
            bench.run(input);
            lowest = std::min(lowest, decimator.holdPeriod());
            highest = std::max(highest, decimator.holdPeriod());
        }
        EXPECT_GE(lowest, 1.0f) << c.why;
        EXPECT_LE(highest, 44100.0f / 440.0f) << c.why;
        EXPECT_TRUE(lowest == 1.0f || highest == 44100.0f / 440.0f) << c.why << ": the limit is reached";
    }
}

// A hold phase that lands exactly on 0 puts the crossing a whole sample back: position 64
// of a 64-position table. Read as position 63 at fraction 1 the last tap stays inside the
// table (the sanitizer build would report a read past it).
TEST(Decimator, AHoldPhaseLandingExactlyOnZeroReadsNothingPastTheImpulseTable)
{
    Q7EffectBench bench;
    auto& decimator = bench.create<Decimator>();
    decimator.setParameter(Decimator::AntiAlias, 1.0f);
    // The Sample Rate whose period the control update makes exactly 1.5 samples: the
    // phase then runs 0.5, 1.0, 0.0 and the third sample's crossing is at h = -1.
    float p = std::log(44100.0f / 1.5f / 500.0f) / std::log(100.0f);
    for (int attempt = 0; attempt < 2000 && decimator.holdPeriod() != 1.5f; ++attempt)
    {
        p = std::nextafter(p, decimator.holdPeriod() > 1.5f ? 1.0f : 0.0f);
        decimator.setParameter(Decimator::SampleRate, p);
        bench.prepare();
    }
    ASSERT_EQ(decimator.holdPeriod(), 1.5f) << "near " << periodFor(p, 44100.0f);

    const auto output = bench.run(sine(4410, 3000.0, 44100.0, 0.8f)).output;
    EXPECT_TRUE(allFinite(output.channel(0)));
    EXPECT_GT(rms(output.channel(0)), 0.05f) << "the band-limited steps still sound";
}

TEST(Decimator, ALoudInputAtSixteenBitsKeepsItsSign)
{
    // 16 bits scale by about 2^23: a sample of 1000 lies far beyond the 32-bit range of the
    // quantiser's conversion, which would otherwise wrap to the most negative integer.
    Q7EffectBench bench;
    auto& decimator = bench.create<Decimator>();
    decimator.setParameter(Decimator::SampleRate, 0.5f);
    bench.prepare();
    std::vector<float> loud(4410, 1000.0f);
    const auto output = bench.run(loud).output.channel(0);
    // The DC blocker pulls the held level down slowly; it starts positive and large.
    EXPECT_GT(output[100], 100.0f);
    EXPECT_TRUE(allFinite(output));

    std::vector<float> loudNegative(4410, -1000.0f);
    EXPECT_LT(bench.run(loudNegative).output.channel(0)[100], -100.0f);
}

TEST(Decimator, FullClipHoldsEveryValueBeforeTheQuantiserWithinAQuarter)
{
    Q7EffectBench bench;
    auto& decimator = bench.create<Decimator>();
    decimator.setParameter(Decimator::Clip, 1.0f);
    decimator.setParameter(Decimator::Mix, 1.0f);
    bench.prepare();
    // A slow square wave: the held values sit at +-0.25, the DC blocker then takes them.
    std::vector<float> square(44100);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 2205) % 2 == 0 ? 0.9f : -0.9f;
    const auto output = bench.run(square).output.channel(0);
    EXPECT_LE(peak(output), 0.5f + 1e-4f) << "a step of 0.5 at most, whatever the blocker holds";
    EXPECT_GT(peak(output), 0.4f);

    // Small values come out 25 times louder: 40 dB of gain divided by 4.
    const auto quiet = bench.run(sine(44100, 1000.0, 44100.0, 0.001f)).output.channel(0);
    EXPECT_NEAR(toneAmplitude(slice(quiet, 22050, 22050), 1000.0, 44100.0), 0.025, 0.002);
}

TEST(Decimator, SyncTurnsTheRateIntoADivisionMenuAndTellsTheHost)
{
    Q7EffectBench bench;
    auto& decimator = bench.create<Decimator>();
    std::vector<TestSupport::EventLog::Event> events;
    decimator.setListener(new TestSupport::EventLog(events));
    EXPECT_TRUE(decimator.isParameterInfoDynamic(Decimator::LfoRate));
    EXPECT_FALSE(decimator.isParameterInfoDynamic(Decimator::LfoSync));
    EXPECT_EQ(bench.displayText("LfoRate", 0.5f), "1.00 Hz");

    decimator.setParameter(Decimator::LfoSync, 1.0f);
    int descriptorEvents = 0;
    for (const auto& e : events)
        descriptorEvents += e.kind == Fenn::Q7M::kxEventDescriptorChanged && e.index == Decimator::LfoRate;
    EXPECT_EQ(descriptorEvents, 1);
    std::int32_t items = 0;
    ASSERT_NE(decimator.getParameterInfo(Decimator::LfoRate)->type->getStringList(&items), nullptr);
    EXPECT_EQ(items, 16);
    EXPECT_EQ(bench.displayText("LfoRate", 0.5f), "2T ");

    // Synced at tempo 0 the increment is 0: the phase comes from the song position alone.
    bench.stream().songPosition = 0.25;
    bench.setTempo(0.0);
    decimator.setParameter(Decimator::LfoRate, 9.0f / 15.0f); // "4": one cycle per beat
    bench.run(silence(64));
    EXPECT_NEAR(decimator.lfoPhase(), 0.25f, 1e-6f);
}

TEST(Decimator, AFreeLfoKeepsAdvancingThroughSilentBlocks)
{
    Q7EffectBench bench;
    auto& decimator = bench.create<Decimator>();
    decimator.setParameter(Decimator::LfoRate, 0.6f);
    bench.prepare();
    bench.run(noise(4096, 0.5f, 33));
    // Past the 0.2 s tail the blocks rest, and the LFO moves by whole control intervals.
    bench.runSilence(static_cast<std::int64_t>(44100 * 0.25));
    const float before = decimator.lfoPhase();
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto rest = bench.run(silence(512), flagged);
    ASSERT_TRUE(rest.reportedSilent(0));
    const float increment =
        Fenn::Q7M::kxParameterTypeLfoRate("Hz", 0.01f, 10.0f).normalisedToValue(0.6f) * 32.0f / 44100.0f;
    EXPECT_NEAR(decimator.lfoPhase(), std::fmod(before + 16.0f * increment, 1.0f), 1e-5f)
        << "512 samples are 16 whole intervals of 32";
}
