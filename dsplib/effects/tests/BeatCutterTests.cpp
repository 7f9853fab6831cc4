// The beat cutter: plain steps, repeats, the groove, the step pattern and long calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BeatEffectsAsHostsRunThem.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/beat/BeatCutter.h"

using Fenn::Q7M::BeatCutter;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using PlayingBeatCutter = TestSupport::OnAPlayingTransport<BeatCutter>;

/** 16 groove offsets of beats each, as a host's 'grve' answer, cut to bytes. */
std::vector<std::uint8_t> grooveAnswer(float beats, std::size_t bytes)
{
    std::vector<float> offsets(16, beats);
    std::vector<std::uint8_t> answer(bytes);
    std::memcpy(answer.data(), offsets.data(), std::min(bytes, offsets.size() * sizeof(float)));
    return answer;
}

/** The next step's place in its sixteenth, with the 1 ms lead taken back out. */
double offGrid(const BeatCutter& fx, double beatsPerSample)
{
    const double t = fx.nextStepTime() + 44.0 * beatsPerSample;
    return t - std::floor(t / 0.25 + 1e-9) * 0.25;
}

} // namespace

TEST(BeatCutter, WithEveryChanceAtZeroEveryStepReplaysTheLiveInput)
{
    Q7EffectBench bench;
    bench.create<PlayingBeatCutter>();
    // A tone well above the slices' 100 Hz high-pass, across eight sixteenth steps.
    const auto input = sine(44100, 3000.0, 44100.0);
    const auto out = bench.run(input).output;
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(maxAbsDifference(slice(out.channel(c), 2000, 40000), slice(input, 2000, 40000)), 0.02f) << c;
}

TEST(BeatCutter, ARepeatNeverFallsOnTwoStepsInARow)
{
    Q7EffectBench bench;
    auto& fx = bench.create<PlayingBeatCutter>();
    fx.setParameter(BeatCutter::Repeat, 1.0f); // every step wants to repeat
    std::vector<std::int32_t> backs;
    double lastStep = fx.nextStepTime();
    const auto input = noise(2 * 44100, 0.3f, 1);
    for (std::int64_t done = 0; done < 2 * 44100; done += 64)
    {
        bench.run(slice(input, done, 64));
        if (fx.nextStepTime() != lastStep)
        {
            lastStep = fx.nextStepTime();
            backs.push_back(fx.lastStepsBack());
        }
    }
    ASSERT_GT(backs.size(), 10u);
    int repeats = 0;
    for (std::size_t i = 0; i < backs.size(); ++i)
    {
        repeats += backs[i] == 1 ? 1 : 0;
        if (i > 0)
        {
            EXPECT_FALSE(backs[i] == 1 && backs[i - 1] == 1) << "steps " << i - 1 << " and " << i;
        }
    }
    EXPECT_GE(repeats, static_cast<int>(backs.size() / 2) - 1) << "every other step repeats";
}

TEST(BeatCutter, TheHostsGrooveShiftsTheStepsAndAShortAnswerIsIgnored)
{
    struct Case
    {
        std::size_t bytes;
        double shift;
        const char* why;
    };
    const Case cases[] = {
        {0, 0.0, "no answer: the steps fall on the grid"},
        {32, 0.0, "half a record would be read past its end: ignored"},
        {63, 0.0, "one byte short: ignored"},
        {64, 0.05, "a whole record: every step 0.05 beat late"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench bench;
        auto& fx = bench.create<PlayingBeatCutter>();
        if (c.bytes > 0)
            bench.answerParentKey(kxFourCC("grve"), grooveAnswer(0.05f, c.bytes));
        bench.run(noise(44100, 0.3f, 2)); // the bench idles between blocks
        EXPECT_NEAR(offGrid(fx, bench.stream().beatsPerSample), c.shift, 1e-6);
    }
}

TEST(BeatCutter, ATransportStartMakesTheNextStepDueAtOnce)
{
    Q7EffectBench bench;
    auto& fx = bench.create<PlayingBeatCutter>();
    bench.run(noise(10000, 0.3f, 3));
    bench.stream().songPosition = 8.0;
    fx.tempoChanged(Fenn::Q7M::kxTransportStarted);
    EXPECT_EQ(fx.nextStepTime(), 8.0);
    bench.run(noise(64, 0.3f, 4));
    EXPECT_GT(fx.nextStepTime(), 8.2) << "the step at the new position was taken";
}

TEST(BeatCutter, TheStepPatternTravelsAsSixteenBytes)
{
    Q7EffectBench bench;
    bench.create<BeatCutter>();
    EXPECT_EQ(bench.readData(BeatCutter::patternKey), std::vector<std::uint8_t>(16, 0xf0)) << "full weight at first";
    std::vector<std::uint8_t> pattern(16);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i * 15);
    EXPECT_TRUE(bench.writeData(BeatCutter::patternKey, pattern.data(), pattern.size()));
    EXPECT_EQ(bench.readData(BeatCutter::patternKey), pattern);
    EXPECT_FALSE(bench.writeData(BeatCutter::patternKey, pattern.data(), 15)) << "a pattern is 16 bytes";
    EXPECT_FALSE(bench.writeData(19, pattern.data(), 16));
    EXPECT_EQ(bench.readValue<std::int32_t>(BeatCutter::stepKey).has_value(), true);
}

TEST(BeatCutter, CallsLongerThanTheStreamBlockRunInPieces)
{
    const auto input = noise(20000, 0.5f, 5);
    auto configure = [](BeatCutter& fx) {
        fx.setParameter(BeatCutter::Gate, 0.7f);
        fx.setParameter(BeatCutter::Reorder, 0.7f);
        fx.setParameter(BeatCutter::Freeze, 0.5f);
    };
    const auto pieces = TestSupport::outputInCallsOf<PlayingBeatCutter>(64, 1000, input, configure);
    const auto blocks = TestSupport::outputInCallsOf<PlayingBeatCutter>(64, 64, input, configure);
    EXPECT_LT(maxAbsDifference(pieces, blocks), 1e-5f);
}
