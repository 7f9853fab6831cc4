/*
 * Checks a multi-tap delay in two ways: most tests set parameters and read the computed targets
 * (feedback, damping, times in samples) without running audio, the others run noise or a sine and
 * examine the output. The random modulation draws on a generator that belongs to the thread and
 * outlives a bench, so a test that depends on it must seed it first.
 */
#include "dsplib/effects/delay/FilterTapDelay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/random/RandomSources.h"

using Fenn::Q7M::FilterTapDelay;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

constexpr int firstTap = 0;

} // namespace

TEST(FilterTapDelay, Q7zzLowersOnlyAFeedbackAboveNinetyPercent)
{
    for (const float feedback : {1.0f, 0.8f})
    {
        Q7EffectBench bench;
        auto& delay = bench.create<FilterTapDelay>();
        delay.setParameter(FilterTapDelay::Feedback, feedback);
        // The key alone is the message, with no data behind it. A feedback of 1.0 drops to 0.9,
        // while 0.8 is already below the limit and must stay.
        EXPECT_TRUE(bench.writeData(kxFourCC("Q7zz"), nullptr, 0));
        EXPECT_FLOAT_EQ(delay.feedbackTarget(), std::min(feedback, 0.9f)) << feedback;
    }
    Q7EffectBench bench;
    bench.create<FilterTapDelay>();
    EXPECT_FALSE(bench.writeData(kxFourCC("PTCC"), nullptr, 0));
}

TEST(FilterTapDelay, MasterResonanceShiftsEveryTapsDamping)
{
    struct Case
    {
        float masterReso;
        float tapReso;
        float q;
        const char* why;
    };
    // Damping runs against resonance: 0.05 rings most and 1 not at all. In the second case 2 -
    // 0.95 x 0.5 = 1.525 passes the upper limit and is held at 1; in the third 1 - 0.665 leaves
    // 0.335.
    const Case cases[] = {
        {1.0f, 0.5f, 0.05f, "+100 %: the strongest resonance"},
        {0.0f, 0.5f, 1.0f, "-100 %: 2 - 0.95 Reso held at 1, no resonance"},
        {0.5f, 0.7f, 1.0f - 0.95f * 0.7f, "centred: the tap's own resonance"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<FilterTapDelay>();
        delay.setParameter(FilterTapDelay::tapParameter(firstTap, FilterTapDelay::TapReso), c.tapReso);
        delay.setParameter(FilterTapDelay::MasterReso, c.masterReso);
        EXPECT_FLOAT_EQ(delay.tapDamping(firstTap), c.q) << c.why;
    }
}

TEST(FilterTapDelay, SyncedTimesHalveToFourSecondsAndALinkedLoopFollows)
{
    Q7EffectBench bench;
    auto& delay = bench.create<FilterTapDelay>();
    delay.setParameter(FilterTapDelay::MasterDelay, 1.0f);
    // The tempo arrives after the delay setting, and the targets must follow it without any audio
    // being run. Eight beats at 60 BPM last 8 s, over the limit, so they halve to 4 s, or 176400
    // samples; 12.5 % of that is 22050.
    bench.setTempo(60.0);
    EXPECT_FLOAT_EQ(delay.masterTime(), 176400.0f) << "8 beats at 60 BPM halved to 4 s";
    EXPECT_EQ(delay.feedbackDelayTarget(), 176400) << "Linked: the loop takes the master time";
    EXPECT_EQ(delay.tapDelayTarget(firstTap), 22050) << "tap 1 at 12.5 %";
    delay.setParameter(FilterTapDelay::FeedbackDelay, 0.0f);
    EXPECT_EQ(delay.feedbackDelayTarget(), 11025) << "a sixteenth at 60 BPM";
    EXPECT_EQ(bench.displayText("FeedbackDelay", 1.0f), "Linked ");
}

TEST(FilterTapDelay, ATapThatIsOffFadesOutAndRests)
{
    Q7EffectBench bench;
    auto& delay = bench.create<FilterTapDelay>();
    for (int tap = 0; tap < FilterTapDelay::numTaps; ++tap)
        delay.setParameter(FilterTapDelay::tapParameter(tap, FilterTapDelay::TapOn), 0.0f);
    EXPECT_EQ(delay.tapGainTarget(firstTap), 0.0f);
    // This second of noise gives the taps time to fade out and the line time to empty before the
    // measured run.
    bench.run(noise(44100, 0.5f, 3));
    const auto result = bench.run(noise(8192, 0.5f, 4));
    // The same seed yields the same noise as the run above, so the dry part can be subtracted
    // sample by sample. The dry gain is 1 - 0.33 x 0.33 = 0.8911.
    const auto input = noise(8192, 0.5f, 4);
    std::vector<float> wet(8192);
    for (std::size_t i = 0; i < wet.size(); ++i)
        wet[i] = result.output.channel(0)[i] - (1.0f - 0.33f * 0.33f) * input[i];
    EXPECT_LT(peak(wet), 1e-4f) << "all taps off: only the dry signal";
}

TEST(FilterTapDelay, SampleAndHoldDrawsFromTheLibrarysGenerator)
{
    // The thread's generator seeded alike gives the same wandering pre-delay; seeded
    // otherwise, another one.
    std::vector<float> outputs[3];
    const std::uint32_t seeds[3] = {5u, 5u, 6u};
    for (int run = 0; run < 3; ++run)
    {
        // Seeding comes before the effect is created, so that every draw counts. Without it the
        // second run would carry on the first one's sequence and the two equal seeds would not
        // give equal outputs. The input noise has one fixed seed, which leaves the generator as
        // the difference between runs.
        Fenn::Q7M::seedThreadRandom(seeds[run]);
        Q7EffectBench bench;
        auto& delay = bench.create<FilterTapDelay>();
        delay.setParameter(FilterTapDelay::ModMode, 0.6f); // "S&H"
        delay.setParameter(FilterTapDelay::ModRate, 0.7f);
        delay.setParameter(FilterTapDelay::ModDepth, 0.9f);
        delay.setParameter(FilterTapDelay::Sync, 0.0f);
        delay.setParameter(FilterTapDelay::MasterDelay, 0.0f);
        outputs[run] = bench.run(noise(2 * 44100, 0.5f, 8)).output.channel(0);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_GT(maxAbsDifference(outputs[0], outputs[2]), 1e-3f);
}

TEST(FilterTapDelay, PitchModeShowsSemitonesAndStaysFinite)
{
    Q7EffectBench bench;
    auto& delay = bench.create<FilterTapDelay>();
    EXPECT_EQ(bench.displayText("ModDepth", 1.0f), "+100 %");
    delay.setParameter(FilterTapDelay::ModMode, 1.0f); // "Pitch"
    // The same value 1.0 now reads differently, because the text of ModDepth depends on ModMode.
    EXPECT_EQ(bench.displayText("ModDepth", 1.0f), "+12.00 ") << "semitones, no unit";
    delay.setParameter(FilterTapDelay::ModDepth, 0.75f);
    const auto result = bench.run(sine(3 * 44100, 440.0, 44100.0));
    EXPECT_TRUE(allFinite(result.output.channel(0)));
    EXPECT_GT(rms(slice(result.output.channel(0), 2 * 44100, 44100)), 0.05f);
    // Processing in pitch mode must not allocate memory.
    EXPECT_EQ(result.allocations, 0u);
}
