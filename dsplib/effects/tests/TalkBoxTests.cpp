/*
 * Drives a vowel filter through the effect bench and checks its table of vocal tract shapes, the
 * path from the Vowel setting to filter gain and coefficients, and the LFO that can move it. A row
 * of the table holds the gain first and the lattice coefficients after it; several tests rely on
 * that layout. Settings are made through the bench by name or on the effect by index, and the
 * derived values are then read back from the effect. Control values advance once per tick of 32
 * samples at 44.1 kHz, which is the unit the LFO tests count in.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/vocal/TalkBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DescriptorEventRecorder.h"
#include "ParameterTexts.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/filters/LatticeFilter.h"

using Fenn::Q7M::TalkBox;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

Q7BenchSettings atRate(float sampleRate)
{
    Q7BenchSettings settings;
    settings.sampleRate = sampleRate;
    return settings;
}

using TestSupport::valueText;

/** A bright buzz: a 110 Hz sawtooth. */
std::vector<float> buzz(std::int64_t frames)
{
    // The wave runs from -0.3 up to 0.3 and has energy at every multiple of 110 Hz. The phase is
    // computed from the index, not summed up, so no rounding error builds up over long signals.
    std::vector<float> saw(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < saw.size(); ++i)
    {
        const double phase = static_cast<double>(i) * 110.0 / rate;
        saw[i] = static_cast<float>(0.6 * (phase - std::floor(phase)) - 0.3);
    }
    return saw;
}

} // namespace

TEST(TalkBox, MixZeroOutputsTheInputPlusTheAntiDenormalOffset)
{
    Q7EffectBench bench;
    bench.create<TalkBox>();
    bench.setParameter("Mix", 0.0f);
    bench.prepare();
    // The two channels carry different noise, so swapped or merged channels would fail the
    // comparison.
    const auto input = Q7AudioBuffer::fromChannels({noise(4096, 0.5f, 1), noise(4096, 0.5f, 2)});
    const auto output = bench.run(input).output;
    // The match is exact because the expected value is formed by the same float addition. From
    // 0.25 up, neighbouring floats are about 3e-8 apart and the offset is rounded away, on both
    // sides alike.
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(output.channel(c)[i], input.channel(c)[i] + 1e-8f) << "channel " << c << " sample " << i;
}

TEST(TalkBox, EveryVowelRowIsAStableVocalTractShapeWithinItsBounds)
{
    for (int row = 0; row < TalkBox::numVowelRows; ++row)
    {
        const float* shape = TalkBox::vowelRow(row);
        EXPECT_GE(shape[0], 0.1016f) << "row " << row;
        EXPECT_LE(shape[0], 0.8084f) << "row " << row;
        // Index 0 is the gain, so the coefficients start at 1. An all-pole lattice is stable while
        // every reflection coefficient stays below 1 in magnitude; the two bounds after that are
        // the tighter range this table keeps.
        for (int k = 1; k < TalkBox::vowelRowSize; ++k)
        {
            EXPECT_LT(std::abs(shape[k]), 1.0f) << "row " << row << " coefficient " << k;
            EXPECT_GE(shape[k], -0.907f) << "row " << row;
            EXPECT_LE(shape[k], 0.754f) << "row " << row;
        }
        // And it rings down: the impulse response of the lattice dies away.
        Fenn::Q7M::LatticeFilter lattice;
        const float gain = 1.0f;
        // The pointer skips the row's gain, and a gain of 1 takes its place, so the decay measured
        // below depends on the coefficients alone.
        lattice.setup(shape + 1, TalkBox::order, &gain, 1);
        lattice.clear();
        std::vector<float> response = impulse(20000);
        lattice.processAllPole(response.data(), static_cast<std::int64_t>(response.size()), 1);
        // The lattice works in place, so the response now holds its output. Its last 5000 samples,
        // from 0.34 s on at 44.1 kHz, have to be below 1e-6 (-120 dB).
        EXPECT_LT(peak(slice(response, 15000, 5000)), 1e-6f) << "row " << row;
    }
    // The reference shapes the table is tuned by.
    const float* first = TalkBox::vowelRow(0);
    EXPECT_FLOAT_EQ(first[0], 0.1016f);
    EXPECT_FLOAT_EQ(first[1], -0.6600f);
    EXPECT_FLOAT_EQ(first[2], -0.9070f);
    EXPECT_FLOAT_EQ(first[3], 0.1208f);
    EXPECT_FLOAT_EQ(first[4], 0.4104f);
    const float* eighteenth = TalkBox::vowelRow(18);
    EXPECT_FLOAT_EQ(eighteenth[0], 0.8084f);
    EXPECT_FLOAT_EQ(eighteenth[1], -0.1292f);
    EXPECT_FLOAT_EQ(eighteenth[2], -0.1785f);
    EXPECT_FLOAT_EQ(eighteenth[3], 0.2867f);
}

TEST(TalkBox, TheVowelTextFollowsThePositionAndTheTopWrapsToTheFirstRow)
{
    Q7EffectBench bench;
    auto& box = bench.create<TalkBox>();
    const auto* type = box.getParameterInfo(TalkBox::Vowel)->type;
    struct Case
    {
        float x;
        const char* text;
    };
    // The names come from the parameter's type alone, without the position being set on the
    // effect.
    for (const Case& c : {Case{0.0f, "OO"}, Case{0.3f, "AH"}, Case{0.55f, "EE"}, Case{0.9f, "OH"}, Case{1.0f, "OO"}})
        EXPECT_EQ(valueText(*type, c.x), c.text) << c.x;

    bench.setParameter("Vowel", 1.0f);
    bench.prepare();
    EXPECT_FLOAT_EQ(box.filterGain(), TalkBox::vowelRow(0)[0]) << "position 1 is row 42, which is row 0";
    // The coefficient array starts one place after the gain: its entry 0 is the row's entry 1.
    EXPECT_FLOAT_EQ(box.coefficients()[0], TalkBox::vowelRow(0)[1]);
}

TEST(TalkBox, TheVowelShapesTheSound)
{
    // A buzz through "OO" keeps its low harmonics (first formant near 300 Hz), through
    // "EE" far more of those near its second formant (2.3 kHz).
    auto secondToFirstFormant = [](float vowel) {
        Q7EffectBench bench;
        bench.create<TalkBox>();
        bench.setParameter("Vowel", vowel);
        bench.prepare();
        const auto late = slice(bench.run(buzz(44100)).output.channel(0), 22050, 22050);
        // Both frequencies are harmonics of the buzz, 21 · 110 and 3 · 110 Hz, so the source has
        // energy at each of them. Taking a ratio cancels the difference in loudness between the
        // vowels.
        return toneAmplitude(late, 2310.0, rate) / toneAmplitude(late, 330.0, rate);
    };
    EXPECT_GT(secondToFirstFormant(0.55f), 2.0f * secondToFirstFormant(0.02f));
}

TEST(TalkBox, TheLatticeRunsAtAboutTheSameRateAtEverySampleRate)
{
    struct Case
    {
        float sampleRate;
        std::int32_t sets;
        float centreFormant;
    };
    // The sample rate over the number of sets is the rate the lattice runs at: 44100 / 3 and
    // 176400 / 12 give 14700 Hz, 48000 / 3, 96000 / 6 and 192000 / 12 give 16000 Hz. The formant
    // factor makes up for the difference: 14700 / 16000 = 0.91875.
    const Case cases[] = {
        {44100.0f, 3, 1.0f},   {48000.0f, 3, 0.91875f},   {96000.0f, 6, 0.91875f},
        {176400.0f, 12, 1.0f}, {192000.0f, 12, 0.91875f},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench(atRate(c.sampleRate));
        auto& box = bench.create<TalkBox>();
        EXPECT_EQ(box.latticeSets(), c.sets) << c.sampleRate;
        EXPECT_FLOAT_EQ(box.formantFactor(), c.centreFormant) << c.sampleRate;
    }
    Q7EffectBench bench;
    auto& box = bench.create<TalkBox>();
    EXPECT_EQ(box.tickLength(), 32) << "a tick every 0.73 ms";
}

TEST(TalkBox, LfoSyncChangesOnlyThisInstancesRateTypeAndTellsItsListener)
{
    Q7EffectBench first;
    Q7EffectBench second;
    auto& synced = first.create<TalkBox>();
    auto& free = second.create<TalkBox>();
    std::vector<std::int64_t> events;
    TestSupport::DescriptorEventRecorder::attach(synced, events);
    EXPECT_TRUE(synced.isParameterInfoDynamic(TalkBox::LfoRate));
    EXPECT_FALSE(synced.isParameterInfoDynamic(TalkBox::LfoWave));

    const auto* freeType = synced.getParameterInfo(TalkBox::LfoRate)->type;
    synced.setParameter(TalkBox::LfoSync, 1.0f);
    // One event, and it names the rate, not the switch that was moved: the rate's description is
    // what changed.
    EXPECT_EQ(events, std::vector<std::int64_t>{TalkBox::LfoRate});
    const auto* syncType = synced.getParameterInfo(TalkBox::LfoRate)->type;
    EXPECT_NE(syncType, freeType);
    EXPECT_EQ(valueText(*syncType, 0.5f), "2T");
    EXPECT_EQ(valueText(*free.getParameterInfo(TalkBox::LfoRate)->type, 0.5f), "1.00")
        << "the other instance keeps its own type";
    // Asked again after the other instance was queried, which would catch a type kept in storage
    // that both share.
    EXPECT_EQ(synced.getParameterInfo(TalkBox::LfoRate)->type, syncType) << "asking the other changed nothing here";
}

TEST(TalkBox, SteppedLfoWavesRunAtTwiceTheIncrement)
{
    Q7EffectBench bench;
    auto& box = bench.create<TalkBox>();
    const float sine = box.lfoIncrement();
    // At 44.1 kHz this is 32 / 44100 = 0.000726 of a cycle per tick; the stepped waves below must
    // move by 0.00145.
    EXPECT_NEAR(sine, 1.0f / rate * 32.0f, 1e-7f) << "1 Hz, once per tick";
    bench.setParameter("LfoWave", 0.8f); // S&H
    EXPECT_FLOAT_EQ(box.lfoIncrement(), 2.0f * sine);
    bench.setParameter("LfoWave", 1.0f); // Random
    EXPECT_FLOAT_EQ(box.lfoIncrement(), 2.0f * sine);
    bench.setParameter("LfoWave", 0.4f); // Saw
    EXPECT_FLOAT_EQ(box.lfoIncrement(), sine);
}

TEST(TalkBox, AFreeLfoKeepsTurningThroughTheSilence)
{
    Q7EffectBench bench;
    auto& box = bench.create<TalkBox>();
    bench.run(noise(4096, 0.5f, 4));
    const std::int64_t block = 512;
    Q7AudioBuffer quiet(8, block);
    Q7AudioBuffer output(8, block);
    // With 512-sample blocks this makes 18 passes, 9216 samples or 0.21 s of flagged silence,
    // after which the effect has to report silence itself.
    for (std::int64_t done = 0; done <= static_cast<std::int64_t>(0.2f * rate); done += block)
        bench.processBlock(quiet, output, 0, block, Fenn::Q7M::kxProcessInputSilent);
    const float before = box.lfoPhase();
    // A marker value: if it is still there after the call, the effect set the silent flag without
    // writing to the buffer.
    output.fill(0.25f);
    const auto flags = bench.processBlock(quiet, output, 0, block, Fenn::Q7M::kxProcessInputSilent);
    EXPECT_NE(flags & Fenn::Q7M::kxProcessOutputSilent, 0u);
    EXPECT_EQ(output.channel(0)[0], 0.25f) << "nothing written";
    // The phase wraps at 1, hence the modulo; 16 ticks at 1 Hz advance it by 0.0116.
    EXPECT_NEAR(box.lfoPhase(), std::fmod(before + 16.0f * box.lfoIncrement(), 1.0f), 1e-6f)
        << "512 samples are 16 ticks";
}

TEST(TalkBox, TheVowelPositionIsPublishedForDisplays)
{
    Q7EffectBench bench;
    bench.create<TalkBox>();
    bench.run(noise(2048, 0.5f, 5));
    const auto position = bench.readValue<float>(TalkBox::vowelPositionKey);
    ASSERT_TRUE(position.has_value());
    EXPECT_NEAR(*position, 0.3f, 1e-6f) << "no LFO, no envelope: the Vowel setting";
    // A key the effect does not know gives an empty result, not a zero value.
    EXPECT_TRUE(bench.readData(13).empty());
}
