#include "tests/support/Q7Signals.h"
#include "dsplib/effects/pitch/AutoTune.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::AutoTune;
using Fenn::Q7M::AutoTuneTracking;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

float menu(int index, int items)
{
    return static_cast<float>(index) / static_cast<float>(items - 1);
}

float scale(AutoTune::ScaleIndex s)
{
    return menu(s, AutoTune::NumScales);
}

std::string noteText(Q7EffectBench& bench)
{
    const auto bytes = bench.readData(AutoTune::noteKey);
    return std::string(bytes.begin(), bytes.end());
}

/** A voiced period of the frequency as the voice reports it. */
float ask(AutoTune& tune, float frequency, float periodMs = 5.0f)
{
    return tune.targetFrequency(0, true, frequency, periodMs, AutoTuneTracking{});
}

struct TuneBench
{
    explicit TuneBench(AutoTune::ScaleIndex s, int key = 0)
    {
        bench.setParameter("Scale", scale(s));
        bench.setParameter("Key", menu(key, 12));
        bench.prepare();
    }

    Q7EffectBench bench;
    AutoTune& tune = bench.create<AutoTune>();
};

} // namespace

TEST(AutoTune, AVoiceExactlyOnTheReferenceOfItsKeyNeedsNoCorrection)
{
    TuneBench b(AutoTune::Chromatic);
    EXPECT_FLOAT_EQ(ask(b.tune, 440.0f), 440.0f);
    EXPECT_FLOAT_EQ(b.tune.chosenCorrection(), 0.0f);
    EXPECT_FLOAT_EQ(b.tune.appliedCorrection(), 0.0f);
    EXPECT_EQ(noteText(b.bench), "A");
    EXPECT_EQ(b.bench.readValue<float>(AutoTune::tuneKey), 0.0f);
}

TEST(AutoTune, SilenceReadsAsNoNoteAndHalvesTheCorrectionAtEveryGrainStep)
{
    TuneBench b(AutoTune::Chromatic);
    const float sharp = 440.0f * std::exp2(0.3f / 12.0f);
    for (int i = 0; i < 100; ++i)
        ask(b.tune, sharp);
    EXPECT_NEAR(b.tune.appliedCorrection(), -0.3f, 1e-3f);
    EXPECT_EQ(noteText(b.bench), "A");

    float applied = b.tune.appliedCorrection();
    for (int step = 0; step < 3; ++step)
    {
        EXPECT_FLOAT_EQ(b.tune.targetFrequency(0, false, -1.0f, 3.3f, AutoTuneTracking{}), -1.0f);
        EXPECT_FLOAT_EQ(b.tune.appliedCorrection(), applied * 0.5f);
        applied = b.tune.appliedCorrection();
        EXPECT_EQ(noteText(b.bench), "-");
        EXPECT_EQ(b.tune.noteIndex(), -1);
    }
}

TEST(AutoTune, RootTakesTheLowerSixDegreesDownAndTheUpperFiveUpToTheKey)
{
    for (int degree = 1; degree < 12; ++degree)
    {
        TuneBench b(AutoTune::Root);
        ask(b.tune, 440.0f * std::exp2(static_cast<float>(degree) / 12.0f));
        const float expected = degree <= 6 ? -static_cast<float>(degree) : static_cast<float>(12 - degree);
        EXPECT_NEAR(b.tune.chosenCorrection(), expected, 1e-3f) << "degree " << degree;
        EXPECT_EQ(noteText(b.bench), "A") << "degree " << degree;
    }
}

TEST(AutoTune, EachScaleCorrectsADegreeToTheNearestNoteItAllows)
{
    struct Case
    {
        AutoTune::ScaleIndex scale;
        int key;
        int degree; // semitones above the key that are sung
        float correction;
        const char* note;
        const char* reason;
    };
    const Case cases[] = {
        {AutoTune::Major, 3, 1, 1.0f, "D", "C# in C major goes up to D"},
        {AutoTune::Minor, 0, 4, -1.0f, "C", "a major third in A minor comes down to C"},
        {AutoTune::MajorTriad, 0, 2, -2.0f, "A", "B in A major triad goes to the root"},
        {AutoTune::Chromatic, 5, 6, 0.0f, "G#", "every note is allowed"},
        {AutoTune::Pentatonic, 0, 9, 1.0f, "G", "F# in the A pentatonic goes to the nearer G, not to E"},
    };
    for (const Case& c : cases)
    {
        TuneBench b(c.scale, c.key);
        ask(b.tune, 440.0f * std::exp2(static_cast<float>(c.key + c.degree) / 12.0f));
        EXPECT_NEAR(b.tune.chosenCorrection(), c.correction, 1e-3f) << c.reason;
        EXPECT_EQ(noteText(b.bench), c.note) << c.reason;
    }
}

TEST(AutoTune, ACorrectionMovesAtMostTwoSemitonesPerGrainStep)
{
    TuneBench b(AutoTune::Root);
    b.bench.setParameter("RetuneTime", 0.0f); // 1 ms: as fast as it goes
    const float tritone = 440.0f * std::exp2(6.0f / 12.0f);
    for (const float expected : {-2.0f, -4.0f, -6.0f, -6.0f})
    {
        ask(b.tune, tritone, 20.0f);
        EXPECT_NEAR(b.tune.appliedCorrection(), expected, 1e-3f);
    }
}

TEST(AutoTune, SlowRetuneTimesGlideAtTheStretchedTimeAfterANotesFirst200Ms)
{
    // 40 ms: the first steps glide with 40 ms, from 200 ms of voicing on with 80 ms.
    TuneBench b(AutoTune::Chromatic);
    b.bench.setParameter("RetuneTime", std::log(40.0f) / std::log(1000.0f));
    const float sharp = 440.0f * std::exp2(0.45f / 12.0f);
    auto stepShare = [&]() {
        const float before = b.tune.appliedCorrection();
        ask(b.tune, sharp, 5.0f);
        return (b.tune.appliedCorrection() - before) / (b.tune.chosenCorrection() - before);
    };
    EXPECT_NEAR(stepShare(), 5.0f / (0.5f * 40.0f), 1e-3f);
    for (int i = 0; i < 40; ++i)
        ask(b.tune, sharp, 5.0f);
    EXPECT_NEAR(stepShare(), 5.0f / (0.5f * 80.0f), 1e-3f);
}

TEST(AutoTune, TheReadDelayStartsAtTheTargetDelay)
{
    Q7EffectBench bench;
    auto& tune = bench.create<AutoTune>();
    EXPECT_GT(tune.voice().targetDelay(), 0.0f);
    EXPECT_EQ(tune.voice().readDelay(), tune.voice().targetDelay());
    EXPECT_EQ(tune.voice().readDelay(), tune.voice().baseDelay());
}

TEST(AutoTune, ARangeChangeTakesEffectOnTheNextProcessCall)
{
    Q7EffectBench bench;
    auto& tune = bench.create<AutoTune>();
    bench.run(silence(64));
    const float mid = tune.voice().baseDelay();
    EXPECT_FLOAT_EQ(mid, 2.0f * rate / 108.0f + 10.0f);
    bench.setParameter("Range", 0.0f);
    EXPECT_FLOAT_EQ(tune.voice().baseDelay(), mid) << "not inside setParameter";
    bench.run(silence(64));
    EXPECT_FLOAT_EQ(tune.voice().baseDelay(), 2.0f * rate / 55.0f + 10.0f);
}

TEST(AutoTune, ASlightlySharpToneIsSungInTuneOnBothOutputs)
{
    Q7EffectBench bench;
    bench.create<AutoTune>();
    bench.setParameter("Scale", scale(AutoTune::Chromatic));
    bench.prepare();
    const double sharp = 220.0 * std::exp2(0.4 / 12.0);
    const auto result = bench.run(sine(2 * 44100, sharp, rate, 0.5f));
    EXPECT_EQ(maxAbsDifference(result.output.channel(0), result.output.channel(1)), 0.0f);
    const auto late = slice(result.output.channel(0), 44100, 44100);
    EXPECT_GT(toneAmplitude(late, 220.0, rate), 3.0f * toneAmplitude(late, sharp, rate));
    EXPECT_EQ(noteText(bench), "A");
    const auto tune = bench.readValue<float>(AutoTune::tuneKey);
    ASSERT_TRUE(tune.has_value());
    EXPECT_NEAR(*tune, -0.4f, 0.02f);
}
