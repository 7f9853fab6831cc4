#include "dsplib/effects/delay/Delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsplib/core/kxObserver.h"
#include "dsplib/core/kxParameterTypeInt.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Delay;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// The normalised Time (Sync off) for a time in milliseconds.
float timeFor(float ms)
{
    return std::sqrt((ms - 1.0f) / 3999.0f);
}

std::int64_t argMax(const std::vector<float>& signal)
{
    const auto it =
        std::max_element(signal.begin(), signal.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    return it - signal.begin();
}

// A wet-only echo with no recirculation, its crossfades and write gain settled.
void setUpEcho(Q7EffectBench& bench, float mode, float ratio)
{
    bench.setParameter("Mode", mode);
    bench.setParameter("Sync", 0.0f);
    bench.setParameter("Time", timeFor(100.0f));
    bench.setParameter("Ratio", ratio);
    bench.setParameter("Feedback", 0.0f);
    bench.setParameter("Mix", 1.0f);
    bench.run(silence(44100));
}

class EventCounter : public Fenn::Q7M::kxObserver
{
public:
    explicit EventCounter(int& descriptorChanges) : descriptorChanges_(descriptorChanges) {}
    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float) override
    {
        if (kind == Fenn::Q7M::kxEventDescriptorChanged && index == Delay::Time)
            ++descriptorChanges_;
    }

private:
    int& descriptorChanges_;
};

} // namespace

TEST(Delay, RatioTextsReadAsLeftToRightProportions)
{
    Q7EffectBench bench;
    bench.create<Delay>();
    EXPECT_EQ(bench.displayText("Ratio", 0.0f), "50:100 ");
    EXPECT_EQ(bench.displayText("Ratio", 0.5f), "100:100 ");
    EXPECT_EQ(bench.displayText("Ratio", 1.0f), "100:50 ");
}

TEST(Delay, FreeTimeReadsInMillisecondsThenSeconds)
{
    Q7EffectBench bench;
    bench.create<Delay>();
    int descriptorChanges = 0;
    bench.effect().setListener(new EventCounter(descriptorChanges));
    EXPECT_EQ(bench.displayText("Time"), "4 ") << "Sync is on by default: a quarter note";

    bench.setParameter("Sync", 0.0f);
    EXPECT_EQ(descriptorChanges, 1) << "hosts are told to read Time's descriptor again";
    EXPECT_EQ(bench.displayText("Time", 0.5f), "1.00 s");
    EXPECT_EQ(bench.displayText("Time"), "500 ms") << "the default, 499.9 ms";
    EXPECT_EQ(bench.displayText("Time", 0.0f), "1 ms");
    EXPECT_EQ(bench.displayText("Time", 1.0f), "4.00 s");
}

TEST(Delay, AnotherInstancesSyncDoesNotChangeThisOnesTimeType)
{
    Q7EffectBench a, b;
    a.create<Delay>();
    b.create<Delay>();
    a.setParameter("Sync", 0.0f);
    EXPECT_EQ(a.effect().getParameterInfo(Delay::Time)->type->getTypeCode(), 2);
    EXPECT_EQ(b.effect().getParameterInfo(Delay::Time)->type->getTypeCode(), 17);
    EXPECT_TRUE(a.effect().isParameterInfoDynamic(Delay::Time));
    EXPECT_FALSE(a.effect().isParameterInfoDynamic(Delay::Mix));
}

TEST(Delay, AnImpulseReappearsAtEachTapsWholeSampleTime)
{
    struct Case
    {
        float mode;
        float ratio;
        float leftShare; // of the base time T
        float rightShare;
        const char* why;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 0.5f, 1.0f, "Stereo, ratio 0: the left side is half as long"},
        {0.5f, 1.0f, 1.0f, 0.5f, "Stereo, ratio 1: the right side is half as long"},
        {0.5f, 0.5f, 1.0f, 1.0f, "Stereo, centred ratio: both sides at T"},
        {0.5f, 0.5025f, 1.0f, 1.0f, "Stereo: the dead zone around the centre"},
    };
    const float base = Delay::kxParameterTypeDelayTime().normalisedToValue(timeFor(100.0f)) * 0.001f * 44100.0f;
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        bench.create<Delay>();
        setUpEcho(bench, c.mode, c.ratio);
        const auto result = bench.run(impulse(22050, 100));
        const auto expectedLeft = 100 + static_cast<std::int64_t>(c.leftShare * base);
        const auto expectedRight = 100 + static_cast<std::int64_t>(c.rightShare * base);
        EXPECT_EQ(argMax(result.output.channel(0)), expectedLeft) << c.why;
        EXPECT_EQ(argMax(result.output.channel(1)), expectedRight) << c.why;
        // Only the 20 Hz low cut stands between the line and the output.
        EXPECT_NEAR(result.output.channel(0)[static_cast<std::size_t>(expectedLeft)], 1.0f, 0.005f) << c.why;
        EXPECT_EQ(result.allocations, 0u);
    }
}

TEST(Delay, MonoRecirculatesTheLongerTapOnBothSides)
{
    Q7EffectBench bench;
    bench.create<Delay>();
    setUpEcho(bench, 0.0f, 0.0f);
    bench.setParameter("Feedback", 0.5f);
    bench.run(silence(4410));
    // Left at T/2, right at T: the repeats come every T on both sides, fed from the right tap.
    const auto result = bench.run(impulse(22050, 0));
    const auto base = static_cast<std::int64_t>(Delay::kxParameterTypeDelayTime().normalisedToValue(timeFor(100.0f)) *
                                                0.001f * 44100.0f);
    const auto& left = result.output.channel(0);
    const auto& right = result.output.channel(1);
    EXPECT_GT(left[static_cast<std::size_t>(base / 2)], 0.2f);
    EXPECT_GT(right[static_cast<std::size_t>(base)], 0.2f);
    EXPECT_GT(left[static_cast<std::size_t>(base + base / 2)], 0.1f) << "the second left repeat comes T later";
    EXPECT_GT(right[static_cast<std::size_t>(2 * base)], 0.1f);
}

TEST(Delay, SyncedTimesFollowTheTempoAndDropByOctavesBeyondTheLine)
{
    struct Case
    {
        double bpm;
        float time;
        std::int32_t expected;
        const char* why;
    };
    const Case cases[] = {
        {120.0, 0.3532f, 22050, "a quarter note at 120 BPM"},
        {60.0, 1.0f, 176400, "8 beats at 60 BPM (8 s) are halved to 4 s"},
        {30.0, 1.0f, 176400, "16 s are halved twice"},
        {90.0, 0.0f, 7350, "a sixteenth at 90 BPM"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<Delay>();
        bench.setParameter("Time", c.time);
        bench.setTempo(c.bpm);
        EXPECT_EQ(delay.targetLeftSamples(), c.expected) << c.why;
        EXPECT_EQ(delay.targetRightSamples(), c.expected) << c.why;
    }

    Q7EffectBench free;
    auto& delay = free.create<Delay>();
    free.setParameter("Sync", 0.0f);
    const auto before = delay.targetLeftSamples();
    free.setTempo(60.0);
    EXPECT_EQ(delay.targetLeftSamples(), before) << "a tempo change with Sync off changes nothing";
}

TEST(Delay, TheLongestFreeTimeReadsTheWholeLine)
{
    Q7EffectBench bench;
    auto& delay = bench.create<Delay>();
    bench.setParameter("Sync", 0.0f);
    bench.setParameter("Time", 1.0f);
    EXPECT_EQ(delay.targetLeftSamples(), 176400);
    EXPECT_EQ(delay.targetRightSamples(), 176400);
}

TEST(Delay, ATimeChangeCrossfadesOverAThirtySecondOfASecondWithoutAJump)
{
    // 1 kHz at 48 kHz: 10 ms and 10.5 ms read the tone in opposite phase, so the
    // crossfade swings the echo's envelope from +1 through 0 to -1 of the tone.
    Q7BenchSettings settings;
    settings.sampleRate = 48000.0f;
    settings.blockSize = 256;
    Q7EffectBench bench(settings);
    bench.create<Delay>();
    bench.setParameter("Mode", 0.5f);
    bench.setParameter("Sync", 0.0f);
    bench.setParameter("Time", timeFor(10.0f));
    bench.setParameter("Feedback", 0.0f);
    bench.setParameter("Mix", 1.0f);
    const auto tone = sine(48000 * 3, 1000.0, 48000.0, 0.5f);
    bench.run(slice(tone, 0, 48000));

    bench.setParameter("Time", timeFor(10.5f));
    const auto result = bench.run(slice(tone, 48000, 4800));
    const auto& out = result.output.channel(0);

    const float sineSlope = 2.0f * 3.14159265f * 1000.0f / 48000.0f * 0.5f;
    const float fadeStep = 32.0f / 48000.0f;
    float largestJump = 0.0f;
    for (std::size_t i = 1; i < out.size(); ++i)
        largestJump = std::max(largestJump, std::abs(out[i] - out[i - 1]));
    EXPECT_LT(largestJump, sineSlope + 2.0f * 0.5f * fadeStep + 1e-3f) << "no click during the change";

    // Half way through (1/64 s) the two phases cancel; after 1/32 s the new echo is at full level.
    EXPECT_LT(peak(slice(out, 750 - 24, 48)), 0.06f);
    EXPECT_NEAR(peak(slice(out, 1500, 480)), 0.5f, 0.02f);
    EXPECT_NEAR(peak(slice(out, 0, 48)), 0.5f, 0.05f);
    EXPECT_EQ(result.allocations, 0u);
}

TEST(Delay, ATimeChangeIsNotLostInAnEmptyBlock)
{
    Q7EffectBench bench;
    auto& delay = bench.create<Delay>();
    setUpEcho(bench, 0.5f, 0.5f);
    const auto before = delay.targetLeftSamples();
    bench.setParameter("Time", timeFor(50.0f));
    ASSERT_LT(delay.targetLeftSamples(), before);
    Q7AudioBuffer in(2, 16), out(2, 16);
    bench.processBlock(in, out, 0, 0, 0);
    const auto result = bench.run(impulse(8192, 0));
    EXPECT_EQ(argMax(result.output.channel(0)), delay.targetLeftSamples()) << "the echo moved to the new time";
}

TEST(Delay, TheOutputIsReportedSilentAWholeLineAfterTheLastEcho)
{
    Q7EffectBench bench;
    bench.create<Delay>();
    bench.setParameter("Feedback", 0.0f);
    bench.run(noise(4410));
    const auto result = bench.runSilence(10 * 44100);
    const auto& left = result.output.channel(0);
    const auto& right = result.output.channel(1);
    std::size_t lastAudible = 0, firstSilent = 0;
    for (std::size_t b = 0; b < result.blockFlags.size(); ++b)
    {
        const auto begin = static_cast<std::int64_t>(b * 512);
        if (!isSilent(slice(left, begin, 512)) || !isSilent(slice(right, begin, 512)))
            lastAudible = b;
        if (firstSilent == 0 && result.reportedSilent(b))
            firstSilent = b;
    }
    ASSERT_GT(lastAudible, 0u) << "the echo of the noise plays in the silence";
    // The tail is the line's length in floats (8 s worth of samples) after the last echo;
    // the block that uses it up already reports silence.
    EXPECT_EQ(firstSilent - lastAudible - 1, (352800u - 1u) / 512u);
}

TEST(Delay, WithoutARateTheInputPassesDry)
{
    Q7EffectBench bench;
    bench.create<Delay>();
    bench.setSampleRate(0.0f);
    const auto input = noise(1024);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input);
}

// The echo runs both sides in one register, its read places moving on with the write
// index and wrapping with it. With nothing changing, the host's block size must not
// change a single sample, through many wraps of the line (a low rate keeps it short),
// in every routing; a broken input sample passes to the output once and is never echoed.
TEST(Delay, HowTheHostCutsSteadyBlocksNeverChangesTheEcho)
{
    struct Case
    {
        float mode;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, "Mono: the longer tap recirculates into both halves"},
        {0.5f, "Stereo: each side its own feedback"},
        {1.0f, "Cross: the sides swap on every repeat"},
    };
    const std::int64_t frames = 12000;
    const std::int64_t broken = 5000;
    auto left = noise(frames, 0.5f, 11);
    left[broken] = std::nanf("");
    const auto input = Q7AudioBuffer::fromChannels({left, noise(frames, 0.5f, 12)});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto runInBlocksOf = [&](std::int32_t block) {
            Q7BenchSettings settings;
            settings.sampleRate = 1000.0f;
            Q7EffectBench bench(settings);
            bench.create<Delay>();
            bench.setParameter("Mode", c.mode);
            bench.setParameter("Sync", 0.0f);
            bench.setParameter("Time", timeFor(361.0f));
            bench.setParameter("Ratio", 0.3f);
            bench.setParameter("Feedback", 0.9f);
            bench.setParameter("Width", 0.4f);
            bench.setParameter("LowCut", 0.3f);
            bench.setParameter("HighCut", 0.5f);
            // The crossfades and the line's fade-in settle in blocks of one size for every run.
            bench.run(silence(2000));
            const auto result = bench.run(input, Q7RunOptions::inPlaceInBlocksOf(block));
            EXPECT_EQ(result.allocations, 0u);
            return result.output;
        };
        const auto whole = runInBlocksOf(4096);
        for (int channel = 0; channel < 2; ++channel)
            for (std::int64_t i = 0; i < frames; ++i)
            {
                if (i == broken)
                    continue;
                ASSERT_TRUE(std::isfinite(whole.channel(channel)[static_cast<std::size_t>(i)]))
                    << "channel " << channel << " frame " << i;
            }
        for (const std::int32_t block : {1, 7, 64, 333})
        {
            SCOPED_TRACE(block);
            const auto cut = runInBlocksOf(block);
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ(firstBitDifference(whole.channel(channel), cut.channel(channel)), -1)
                    << "channel " << channel;
        }
    }
}
