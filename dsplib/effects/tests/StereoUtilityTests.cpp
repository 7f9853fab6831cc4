// The stereo pan/trim and width utilities, and the frame every utility effect shares:
// the silence tail that still lets a glide finish, and the per-block gain glide.
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/utility/StereoPanTrim.h"
#include "dsplib/effects/utility/StereoWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::StereoPanTrim;
using Fenn::Q7M::StereoWidth;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

/** Different signals on the two inputs, so that a swap or a leak shows. */
Q7AudioBuffer twoSignals(std::int64_t frames)
{
    // Seeded noise on the left and a sine on the right have nothing in common, and a cycle of 997
    // Hz takes no whole number of samples (about 44.2).
    return Q7AudioBuffer::fromChannels({noise(frames, 0.5f, 11), sine(frames, 997.0, rate, 0.4f)});
}

/** Runs plenty of blocks of quiet noise so that every glide reaches its target. */
void settle(Q7EffectBench& bench)
{
    // Two seconds of sound rather than flagged silence, so the effect keeps processing throughout.
    // Tests use this instead of prepare() when the gains should get to their targets by gliding.
    bench.run(noise(static_cast<std::int64_t>(rate) * 2, 0.01f, 3));
}

// Deliberately empty: each test builds its own bench, and the fixture only carries the effect type
// into the typed tests.
template <class Effect>
class UtilityFrame : public ::testing::Test
{
};

using Utilities = ::testing::Types<StereoPanTrim, StereoWidth>;
// Every TYPED_TEST below runs once per type in the list, so a utility effect added there has to
// meet the whole shared contract.
TYPED_TEST_SUITE(UtilityFrame, Utilities);

} // namespace

TYPED_TEST(UtilityFrame, DefaultsPassTheStereoInputUnchanged)
{
    Q7EffectBench bench;
    bench.template create<TypeParam>();
    // Compared channel by channel below; with different signals a swap of the two sides cannot
    // pass.
    const auto input = twoSignals(8192);
    const auto result = bench.run(input);
    // The width path splits the side signal and adds it back: equal up to rounding.
    EXPECT_LT(maxAbsDifference(result.output.channel(0), input.channel(0)), 1e-6f);
    EXPECT_LT(maxAbsDifference(result.output.channel(1), input.channel(1)), 1e-6f);
}

TYPED_TEST(UtilityFrame, AfterTheTailFlaggedSilenceWithSettledGainsLeavesTheOutputsUntouched)
{
    Q7EffectBench bench;
    bench.template create<TypeParam>();
    // Sound first, so that the count of silent samples starts at the blocks below.
    bench.run(twoSignals(4096));

    const std::int64_t block = 512;
    Q7AudioBuffer quiet(8, block);
    Q7AudioBuffer output(8, block);
    // 0.2 s are 8820 samples. The loop runs with silentFor at 0, 512 and so on up to 8704, which
    // makes 18 blocks; at 9216 it ends and the next block is the first one at rest.
    const auto tail = static_cast<std::int64_t>(0.2f * rate);
    std::int64_t silentFor = 0;
    std::uint64_t flags = 0;
    // Within the tail the effect still works (and reports sound)...
    while (silentFor <= tail)
    {
        // The silent flag is what tells the effect that its input is quiet, and the returned flags
        // tell whether it regards its output as silent.
        flags = bench.processBlock(quiet, output, 0, block, Fenn::Q7M::kxProcessInputSilent);
        EXPECT_EQ(flags & Fenn::Q7M::kxProcessOutputSilent, 0u) << "after " << silentFor << " silent samples";
        silentFor += block;
    }
    // ...then it rests: the flag says so and a marker in the outputs stays where it is.
    output.fill(0.25f);
    // The outputs were filled with a value that silence would overwrite, so the block shows
    // whether the effect writes anything at all.
    flags = bench.processBlock(quiet, output, 0, block, Fenn::Q7M::kxProcessInputSilent);
    EXPECT_NE(flags & Fenn::Q7M::kxProcessOutputSilent, 0u);
    // The peak covers the whole block, and the first and last samples checked next show that
    // neither end was cleared.
    EXPECT_EQ(peak(output.channel(0)), 0.25f);
    EXPECT_EQ(output.channel(0)[0], 0.25f);
    EXPECT_EQ(output.channel(1)[block - 1], 0.25f);

    // Sound again is processed at once.
    auto loud = twoSignals(block);
    // The block carries no silent flag, so the effect must leave its rest within this very block
    // and not one block later.
    flags = bench.processBlock(loud, output, 0, block, 0);
    EXPECT_EQ(flags & Fenn::Q7M::kxProcessOutputSilent, 0u);
    // The last sample is no longer the marker, so the outputs were written right to the end of the
    // block.
    EXPECT_NE(output.channel(0)[block - 1], 0.25f);
}

TYPED_TEST(UtilityFrame, AGlideUnderwayWhenTheTailEndsStillWritesItsSilentBlocks)
{
    Q7EffectBench bench;
    auto& effect = bench.template create<TypeParam>();
    bench.run(twoSignals(4096));
    const std::int64_t block = 512;
    Q7AudioBuffer quiet(8, block);
    Q7AudioBuffer output(8, block);
    // The same 18 silent blocks as in the test before, which bring the effect to the point where
    // it would leave its outputs alone.
    for (std::int64_t done = 0; done <= static_cast<std::int64_t>(0.2f * rate); done += block)
        bench.processBlock(quiet, output, 0, block, Fenn::Q7M::kxProcessInputSilent);

    // A level change now glides; the glide finishes through the silent blocks, whose
    // outputs are written (with silence) although the flag already says silent.
    effect.setParameter(0, 0.1f);
    output.fill(0.25f);
    const auto flags = bench.processBlock(quiet, output, 0, block, Fenn::Q7M::kxProcessInputSilent);
    EXPECT_NE(flags & Fenn::Q7M::kxProcessOutputSilent, 0u);
    // The marker of 0.25 is gone. A host may therefore see its buffers written even in blocks
    // reported as silent, as long as a glide is under way.
    EXPECT_LT(peak(output.channel(0)), 1e-6f) << "written, with silence";
}

TYPED_TEST(UtilityFrame, AStreamChangeLetsEveryGainJumpToItsTarget)
{
    Q7EffectBench bench;
    auto& effect = bench.template create<TypeParam>();
    effect.setParameter(0, 0.0f);
    // The change comes before the stream is set up, so the gains must start at it instead of
    // gliding from the defaults.
    bench.prepare();
    // Nothing left to glide: the first block after the stream change is the new setting.
    const auto input = twoSignals(512);
    const auto first = bench.run(input);
    bench.prepare();
    const auto again = bench.run(input);
    // Exact equality: a glide left over in the first run, or a state carried into the second,
    // would make the two outputs differ.
    EXPECT_EQ(maxAbsDifference(first.output, again.output), 0.0f);
}

TEST(StereoPanTrim, PanPhaseAndLevelRouteEachInputAsTheTableSays)
{
    struct Case
    {
        // The four gains form a matrix from inputs to outputs: left out = leftToLeft x l +
        // rightToLeft x r, and right out = leftToRight x l + rightToRight x r.
        const char* reason;
        std::vector<std::pair<const char*, float>> settings;
        float leftToLeft, leftToRight, rightToLeft, rightToRight;
    };
    const Case cases[] = {
        {"defaults: a straight stereo path", {}, 1.0f, 0.0f, 0.0f, 1.0f},
        {"both pans centred: half of each input to each output",
         {{"PanL", 0.5f}, {"PanR", 0.5f}},
         0.5f,
         0.5f,
         0.5f,
         0.5f},
        {"L>R phase inverts only the left input's share in the right output",
         {{"PanL", 0.5f}, {"PanR", 0.5f}, {"PhaseLR", 1.0f}},
         0.5f,
         -0.5f,
         0.5f,
         0.5f},
        {"level 0 silences that input completely", {{"LevelL", 0.0f}}, 0.0f, 0.0f, 0.0f, 1.0f},
        {"full level is 4 times (+12 dB)", {{"LevelR", 1.0f}}, 1.0f, 0.0f, 0.0f, 4.0f},
        {"channels swapped by the pans", {{"PanL", 1.0f}, {"PanR", 0.0f}}, 0.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& trim = bench.create<StereoPanTrim>();
        for (const auto& [name, value] : c.settings)
            bench.setParameter(name, value);
        // No prepare() here, so the gains have to glide from the defaults and land on the expected
        // values.
        settle(bench);
        EXPECT_FLOAT_EQ(trim.currentGain(StereoPanTrim::LeftToLeft), c.leftToLeft) << c.reason;
        EXPECT_FLOAT_EQ(trim.currentGain(StereoPanTrim::LeftToRight), c.leftToRight) << c.reason;
        EXPECT_FLOAT_EQ(trim.currentGain(StereoPanTrim::RightToLeft), c.rightToLeft) << c.reason;
        EXPECT_FLOAT_EQ(trim.currentGain(StereoPanTrim::RightToRight), c.rightToRight) << c.reason;

        const auto input = twoSignals(1024);
        const auto output = bench.run(input).output;
        // Every 97th frame, 11 in all, is enough to test constant gains.
        for (std::size_t i = 0; i < 1024; i += 97)
        {
            const float l = input.channel(0)[i];
            const float r = input.channel(1)[i];
            EXPECT_NEAR(output.channel(0)[i], c.leftToLeft * l + c.rightToLeft * r, 1e-6f) << c.reason;
            // In the phase case l = 0.4 and r = 0.2 give -0.5 x 0.4 + 0.5 x 0.2 = -0.1 on the
            // right, while the left gets 0.3.
            EXPECT_NEAR(output.channel(1)[i], c.leftToRight * l + c.rightToRight * r, 1e-6f) << c.reason;
        }
    }
}

TEST(StereoPanTrim, AGainChangeGlidesBlockByBlockWithoutOvershoot)
{
    Q7EffectBench bench;
    auto& trim = bench.create<StereoPanTrim>();
    // Set while the effect is live and not followed by prepare(), which would let the gain jump.
    bench.setParameter("LevelL", 0.0f);
    float previous = trim.currentGain(StereoPanTrim::LeftToLeft);
    int blocks = 0;
    // Exact zero ends the loop, so a glide that only creeps towards its target runs into the limit
    // of 1000 blocks and then fails the last check.
    while (trim.currentGain(StereoPanTrim::LeftToLeft) != 0.0f && blocks < 1000)
    {
        bench.run(noise(512, 0.1f, 5));
        const float now = trim.currentGain(StereoPanTrim::LeftToLeft);
        // The gain may stand still from one block to the next but must not rise, nor fall below
        // its target of zero.
        EXPECT_LE(now, previous);
        EXPECT_GE(now, 0.0f);
        previous = now;
        ++blocks;
    }
    // More than three blocks of 512 frames, so the change is spread over at least 2048 samples.
    EXPECT_GT(blocks, 3) << "a glide, not a jump";
    EXPECT_EQ(trim.currentGain(StereoPanTrim::LeftToLeft), 0.0f) << "and it arrives exactly";
}

TEST(StereoWidth, TheDelayDelaysOnlyTheRightOutputByWholeSamples)
{
    for (const float sampleRate : {44100.0f, 48000.0f, 96000.0f})
    {
        Q7BenchSettings settings;
        settings.sampleRate = sampleRate;
        Q7EffectBench bench(settings);
        auto& width = bench.create<StereoWidth>();
        bench.setParameter("Delay", 1.0f);
        bench.prepare();
        // The full 8 ms rounded down to whole samples: 352 at 44100 (from 352.8), 384 at 48000 and
        // 768 at 96000. A whole number lets the delayed signal be compared sample by sample, with
        // no interpolation in between.
        const auto expected = static_cast<std::int64_t>(std::floor(0.008 * sampleRate));
        EXPECT_EQ(width.currentDelay(), static_cast<float>(expected)) << sampleRate;

        const auto input = twoSignals(4096);
        const auto output = bench.run(input).output;
        EXPECT_LT(maxAbsDifference(output.channel(0), input.channel(0)), 1e-6f) << "left untouched at " << sampleRate;
        // The right output read from the delay onwards must match the input read from its start.
        // Even the longest delay fits: 768 + 2048 is less than 4096.
        EXPECT_LT(maxAbsDifference(slice(output.channel(1), expected, 2048), slice(input.channel(1), 0, 2048)), 1e-6f)
            << "right late by " << expected << " samples at " << sampleRate;
        // Before the first delayed sample arrives the output is exactly zero, so setting up the
        // stream leaves nothing old in the delay.
        EXPECT_EQ(peak(slice(output.channel(1), 0, expected)), 0.0f);
    }
}

TEST(StereoWidth, ADelayChangeGlidesAllTheWayAfterTheGainsHaveSettled)
{
    // The gains have nothing to do: only the delay moves. It must not stop part-way
    // once the gains alone find nothing left to glide.
    Q7EffectBench bench;
    auto& width = bench.create<StereoWidth>();
    bench.setParameter("Delay", 1.0f);
    // Three seconds without a prepare(), so the delay has to travel the whole way by gliding.
    bench.run(noise(static_cast<std::int64_t>(rate) * 3, 0.1f, 8));
    // Exact equality, because the glide has to end on the target and not merely near it.
    EXPECT_EQ(width.currentDelay(), width.targetDelay());
    EXPECT_EQ(width.targetDelay(), 352.0f) << "floor(0.008 x 44100)";
}

TEST(StereoWidth, WidthZeroSendsTheMidSignalToBothOutputs)
{
    Q7EffectBench bench;
    bench.create<StereoWidth>();
    bench.setParameter("Width", 0.0f);
    bench.prepare();
    const auto input = twoSignals(2048);
    const auto output = bench.run(input).output;
    for (std::size_t i = 0; i < 2048; i += 101)
    {
        // With l = 0.4 and r = 0.2 both outputs carry 0.3; nothing of the difference between the
        // inputs is left.
        const float mid = (input.channel(0)[i] + input.channel(1)[i]) * 0.5f;
        EXPECT_NEAR(output.channel(0)[i], mid, 1e-6f);
        EXPECT_NEAR(output.channel(1)[i], mid, 1e-6f);
    }
}

TEST(StereoWidth, EachSideBandScalesMostlyItsOwnPartOfTheSideSignal)
{
    // The split is two gentle one-pole stages: a band at 0 takes most of its tones
    // away and leaves the other band's tones nearly whole.
    struct Case
    {
        const char* band;
        double frequency;
        bool kept;
    };
    const Case cases[] = {
        {"High", 100.0, true},
        {"Low", 100.0, false},
        {"Low", 10000.0, true},
        {"High", 10000.0, false},
    };
    // Output level of a pure side tone with one band set to value. Each call has its own bench, so
    // no filter state passes from one measurement to the next.
    auto sideLevel = [](const char* band, float value, double frequency) {
        Q7EffectBench bench;
        bench.create<StereoWidth>();
        bench.setParameter(band, value);
        bench.prepare();
        const auto tone = sine(44100, frequency, rate, 0.5f);
        std::vector<float> inverted(tone.size());
        for (std::size_t i = 0; i < tone.size(); ++i)
            inverted[i] = -tone[i];
        // Pure side: left = -right.
        const auto output = bench.run(Q7AudioBuffer::fromChannels({tone, inverted})).output;
        // Measures only the second half of the second of sound, after the filters have settled.
        return toneAmplitude(slice(output.channel(0), 22050, 22050), frequency, rate);
    };
    for (const Case& c : cases)
    {
        // Dividing by the level with the same band at 0.5 cancels the tone's own level and leaves
        // only what the band control does. A level of 0.05 against 0.5 gives 0.1, which counts as
        // taken away.
        const float ratio = sideLevel(c.band, 0.0f, c.frequency) / sideLevel(c.band, 0.5f, c.frequency);
        if (c.kept)
            EXPECT_GT(ratio, 0.85f) << c.band << " at 0 keeps " << c.frequency << " Hz";
        else
            EXPECT_LT(ratio, 0.4f) << c.band << " at 0 takes most of " << c.frequency << " Hz";
    }
}

TEST(StereoWidth, PanTrimMovesTheLevelToOneSideWithEqualPowerAtTheEnds)
{
    Q7EffectBench bench;
    auto& width = bench.create<StereoWidth>();
    bench.setParameter("PanTrim", 1.0f);
    bench.prepare();
    EXPECT_FLOAT_EQ(width.currentGain(StereoWidth::LeftTrim), 0.0f);
    // 0.7071 squared is 0.5, the same total power as the two gains of 0.5 in the centre: 0.25 +
    // 0.25 = 0.5.
    EXPECT_NEAR(width.currentGain(StereoWidth::RightTrim), 0.7071f, 1e-4f);
    bench.setParameter("PanTrim", 0.5f);
    // Needed again after the second change, since the gains are read at once with no audio to
    // glide through.
    bench.prepare();
    EXPECT_FLOAT_EQ(width.currentGain(StereoWidth::LeftTrim), 0.5f);
    EXPECT_FLOAT_EQ(width.currentGain(StereoWidth::RightTrim), 0.5f);
}

TEST(StereoWidth, TheUnusedAllpassTypeReadsOffAtItsTopEnd)
{
    const auto& type = StereoWidth::widthAllpassType();
    char value[Fenn::Q7M::kxParameterTextSize];
    char unit[Fenn::Q7M::kxParameterTextSize];
    // Value and unit are separate texts. At the top end the value is empty and the word stands in
    // the unit, so a display that shows only the value would show nothing.
    type.valueToText(1.0f, value, sizeof value);
    type.getUnitText(1.0f, unit, sizeof unit);
    EXPECT_EQ(std::string(value), "");
    EXPECT_EQ(std::string(unit), "Off");
    // The display text joins value and unit, here at the lower end of the range; the value buffer
    // is used again for it.
    type.getDisplayText(0.0f, value, sizeof value);
    EXPECT_EQ(std::string(value), "63.0 Hz");
}
