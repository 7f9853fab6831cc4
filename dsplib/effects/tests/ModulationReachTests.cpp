// The modulation effects at their longest settings at every common sample rate: no read
// leaves its line. The reads themselves assert their positions; these runs drive them to
// their extremes, and where an effect shows its planned delays the tests bound them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/modulation/DimensionChorus.h"
#include "dsplib/effects/modulation/DoubleVibrato.h"
#include "dsplib/effects/modulation/Ensemble.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/effects/modulation/Flanger.h"
#include "dsplib/effects/modulation/JunoChorus.h"
#include "dsplib/effects/modulation/MultiChorus.h"
#include "dsplib/effects/modulation/VintageChorus.h"
#include "dsplib/effects/modulation/VintageFlanger.h"

using namespace Fenn::Q7M;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

const float rates[] = {22050.0f, 44100.0f, 96000.0f, 192000.0f};

using Settings = std::vector<std::pair<std::string, float>>;

/** Sets the parameters, re-prepares (so times jump to their targets) and runs seconds of
    noise in blocks of 64, calling watch every 512 samples. */
template <class Effect, class Watch>
void runLongest(float rate, const Settings& settings, float seconds, Watch&& watch)
{
    Q7EffectBench bench;
    auto& effect = bench.create<Effect>();
    bench.setSampleRate(rate);
    for (const auto& [name, value] : settings)
        bench.setParameter(name, value);
    bench.prepare();
    const auto input = noise(static_cast<std::int64_t>(seconds * rate), 0.5f, 11);
    Q7RunOptions options;
    options.blockSize = 64;
    for (std::size_t start = 0; start < input.size(); start += 512)
    {
        const auto result = bench.run(slice(input, static_cast<std::int64_t>(start), 512), options);
        ASSERT_TRUE(allFinite(result.output.channel(0))) << rate;
        watch(effect);
    }
}

template <class Effect>
void runLongest(float rate, const Settings& settings, float seconds)
{
    runLongest<Effect>(rate, settings, seconds, [](Effect&) {});
}

} // namespace

TEST(ModulationReach, DoubleVibratoAtFullDepthOnBothLfosStaysBelowTwiceItsDepthPlusOne)
{
    for (const float rate : rates)
    {
        float longest = 0.0f;
        // The drift draws from the thread's generator: a fixed seed makes every run the same.
        Fenn::Q7M::seedThreadRandom(12345u);
        // Both LFOs at full share, the fast one at 6 Hz, where its depth is not yet reduced.
        runLongest<DoubleVibrato>(rate,
                                  {{"VibDepth", 1.0f},
                                   {"VibWowFluttBal", 0.5f},
                                   {"VibFlutterRate", 5.5f / 19.5f},
                                   {"VibDrift", 1.0f},
                                   {"VibStereo", 1.0f},
                                   {"VibWowRate", 0.0f}},
                                  2.0f, [&](DoubleVibrato& fx) {
                                      longest = std::max({longest, fx.lastLeftDelay(), fx.lastRightDelay()});
                                  });
        const float maxDepth = 0.02f * 0.999f * rate;
        // A few hundredths of a sample above the bound come from float rounding in the LFO sums;
        // the reads themselves assert that they stay inside the line.
        EXPECT_LE(longest, 2.0004f * maxDepth + 1.05f) << rate;
        EXPECT_GT(longest, 0.5f * maxDepth) << rate << ": the sweep was deep";
    }
}

TEST(ModulationReach, DimensionChorusLongestTapFitsItsLine)
{
    for (const float rate : rates)
        runLongest<DimensionChorus>(rate, {{"Depth", 1.0f}, {"Intensity", 1.0f}, {"Spread", 1.0f}, {"Speed", 1.0f}},
                                    2.5f);
}

TEST(ModulationReach, EnsembleLongestTapOfFortyFivePointSixMillisecondsFitsItsFiftyMillisecondLine)
{
    for (const float rate : rates)
    {
        float longest = 0.0f;
        runLongest<Ensemble>(rate, {{"Depth", 1.0f}, {"Delay", 1.0f}, {"Shimmer", 1.0f}, {"Rate", 1.0f}}, 1.0f,
                             [&](Ensemble& fx) {
                                 for (std::int32_t t = 0; t < Ensemble::numTaps; ++t)
                                     longest = std::max({longest, fx.tapTarget(t), fx.tapDelay(t)});
                             });
        EXPECT_LE(longest, 0.0456f * rate + 1.0f) << rate;
        EXPECT_GT(longest, 0.040f * rate) << rate;
        EXPECT_LT(longest, 0.05f * rate - 2.0f) << rate;
    }
}

TEST(ModulationReach, FlangerLongestTapFitsItsLine)
{
    for (const float rate : rates)
        runLongest<Flanger>(
            rate, {{"Depth", 1.0f}, {"PreDelay", 1.0f}, {"Rate", 1.0f}, {"LfoPhase", 0.0f}, {"LfoWave", 1.0f}}, 1.0f);
}

TEST(ModulationReach, JunoChorusTapsFitTheirLineInEveryMode)
{
    for (const float rate : rates)
        for (const auto& [one, two] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}})
            runLongest<JunoChorus>(rate, {{"Mode1Param", one}, {"Mode2Param", two}, {"DryWetMixParam", 1.0f}}, 2.0f);
}

TEST(ModulationReach, MultiChorusLongestPlannedDelayOfFiftyThreeMillisecondsFitsItsFiftyFiveMillisecondLines)
{
    for (const float rate : rates)
    {
        float longest = 0.0f;
        // Six voices on the triangle: the cascade plans the longest delays.
        runLongest<MultiChorus>(
            rate, {{"Depth", 1.0f}, {"PreDelay", 1.0f}, {"Mode", 1.0f}, {"LfoWave", 0.0f}, {"Rate", 1.0f}}, 1.0f,
            [&](MultiChorus& fx) {
                for (std::int32_t v = 0; v < MultiChorus::numVoices; ++v)
                    longest = std::max(longest, fx.voiceTarget(v));
            });
        EXPECT_LE(longest, 0.053f * rate + 1.0f) << rate;
        EXPECT_GT(longest, 0.050f * rate) << rate;
        EXPECT_LT(longest + 2.0f, static_cast<float>(MultiChorus::lineSeconds * rate)) << rate;
    }
}

TEST(ModulationReach, VintageChorusDeepestSweepFitsItsLine)
{
    for (const float rate : rates)
        runLongest<VintageChorus>(rate, {{"Depth", 1.0f}, {"Rate", 0.0f}, {"Feedback", 1.0f}}, 2.0f);
}

TEST(ModulationReach, VintageFlangerAtFullDepthSweepsFromATenthToSixPointEightFiveMilliseconds)
{
    for (const float rate : rates)
    {
        float shortest = 1e9f;
        float longest = 0.0f;
        // 0.5 Hz (0.016 x 625^x): slow enough for the 25 Hz glide to follow the sweep to its ends.
        const float halfHertz = std::log(0.5f / 0.016f) / std::log(625.0f);
        runLongest<VintageFlanger>(rate, {{"Depth", 1.0f}, {"Rate", halfHertz}}, 2.5f, [&](VintageFlanger& fx) {
            shortest = std::min(shortest, fx.currentDelay());
            longest = std::max(longest, fx.currentDelay());
        });
        EXPECT_GE(shortest, 0.0001f * rate - 0.01f) << rate;
        EXPECT_LE(longest, 0.00685f * rate + 0.01f) << rate;
        EXPECT_GT(longest, 0.95f * 0.00685f * rate) << rate << ": the 25 Hz glide lags the sweep a little";
        EXPECT_LT(shortest, 0.0001f * rate + 0.05f * 0.00675f * rate) << rate;
    }
}
