/*
 * Tests a shifter that reads its sound back from a buffer whose length depends on the mode. A mode
 * change passes through stages: processing fades the output to silence, a few idle calls then
 * reconfigure the silent shifter, and further processing fades it back in. Preparing the bench
 * completes a pending change at once, so tests of the settled sound set parameters first and
 * prepare afterwards. Tests of the stages hold idle back and call it themselves. The remaining
 * tests cover the exact mix, allocations, data keys, direction changes, silent input and resets.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/pitch/PitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "tests/support/AllocationCounter.h"

using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::PitchShifter;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

/** The normalised Shift value of a number of semitones. */
float shifterSemitones(float s)
{
    // The range is two octaves either way: zero semitones gives 0.5, twelve gives 0.75 and five
    // down gives 19 / 48, about 0.396.
    return (s + 24.0f) / 48.0f;
}

/** The normalised Mode value of a menu item. */
float mode(PitchShifter::ModeIndex m)
{
    // Dividing by four spreads the indices 0 to 4 over the range 0 to 1.
    return static_cast<float>(m) / 4.0f;
}

// Options for runs in which the bench makes no idle calls, so that the stage moves on only through
// processing and through the idle calls a test makes itself.
Q7RunOptions withoutIdle()
{
    Q7RunOptions options;
    options.idleBetweenBlocks = false;
    return options;
}

} // namespace

TEST(PitchShifter, ShiftZeroAtFullMixIsThreeQuartersOfEachSampleAndAQuarterOfTheOneBefore)
{
    Q7EffectBench bench;
    bench.create<PitchShifter>();
    const auto input = Q7AudioBuffer::fromChannels({noise(4096, 0.5f, 1), noise(4096, 0.5f, 2)});
    const auto output = bench.run(input).output;
    for (int c = 0; c < 2; ++c)
    {
        const auto& x = input.channel(c);
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            // The buffer starts empty, so the first sample has zero before it. Later, a sample of
            // 0.4 after one of 0.2 comes out as 0.35.
            const float before = n > 0 ? x[n - 1] : 0.0f;
            ASSERT_NEAR(output.channel(c)[n], 0.75f * x[n] + 0.25f * before, 1e-6f)
                << "channel " << c << " sample " << n;
        }
    }
}

TEST(PitchShifter, TheMixKeepsTheLoudnessEvenBetweenDryAndWet)
{
    struct Case
    {
        float mix;
        float dry;
        float wet;
        const char* reason;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, "0 %: the dry input alone"},
        {0.5f, 0.75f, 0.375f, "50 %: dry 1 - x², wet x - x²/2"},
        {1.0f, 0.0f, 0.5f, "100 %: the wet path alone, its doubled read halved"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        bench.create<PitchShifter>();
        bench.setParameter("Mix", c.mix);
        bench.prepare();
        const auto x = noise(2048, 0.5f, 3);
        const auto output = bench.run(x).output.channel(0);
        for (std::size_t n = 1; n < x.size(); n += 31)
        {
            // This is twice the filtered read of the zero-shift test, and the wet gain of 0.5 at
            // full mix brings it back to 0.75 and 0.25. At 50 % a sample of 0.4 after one of 0.2
            // gives 0.75 * 0.4 + 0.375 * 0.7 = 0.5625.
            const float wetRead = 1.5f * x[n] + 0.5f * x[n - 1];
            EXPECT_NEAR(output[n], c.dry * x[n] + c.wet * wetRead, 1e-6f) << c.reason;
        }
    }
}

TEST(PitchShifter, AModeChangeFadesOutWaitsThreeIdleCallsAndFadesBackIn)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<PitchShifter>();
    // Dry only: the output is the fade gain times the input.
    bench.setParameter("Mix", 0.0f);
    bench.prepare();
    const std::vector<float> ones(512, 1.0f);
    // At 44.1 kHz this is 441 samples. It has to stay below 512, because one run must hold the
    // whole fade and some silence after it.
    const auto fade = static_cast<std::int64_t>(0.01f * rate);

    bench.setParameter("Mode", mode(PitchShifter::Bass));
    const auto out = bench.run(ones, withoutIdle()).output.channel(0);
    EXPECT_NEAR(out[0], 1.0f - 1.0f / static_cast<float>(fade), 1e-5f) << "the fade starts at once";
    EXPECT_NEAR(out[static_cast<std::size_t>(fade / 2)], 0.5f, 0.01f) << "and is linear";
    EXPECT_EQ(peak(slice(out, fade, 512 - fade)), 0.0f) << "silent after 10 ms";
    EXPECT_EQ(shifter.stage(), PitchShifter::Silent);

    // The stage is checked before every idle call, so configuring one call too early fails inside
    // the loop and one call too late fails after it. Processing in between must neither make sound
    // nor move the stage.
    for (int call = 1; call <= PitchShifter::idleCallsBeforeConfigure; ++call)
    {
        EXPECT_EQ(peak(bench.run(ones, withoutIdle()).output.channel(0)), 0.0f)
            << "still silent before idle call " << call;
        EXPECT_EQ(shifter.stage(), PitchShifter::Silent);
        shifter.idle();
    }
    EXPECT_EQ(shifter.stage(), PitchShifter::Configured);

    // Idle leaves the shifter configured but still silent; it is this run that fades in and brings
    // the stage to Running.
    const auto back = bench.run(ones, withoutIdle()).output.channel(0);
    EXPECT_NEAR(back[0], 1.0f / static_cast<float>(fade), 1e-5f) << "the fade-in starts from silence";
    EXPECT_NEAR(back[static_cast<std::size_t>(fade / 2)], 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(back[511], 1.0f) << "full level after 10 ms";
    EXPECT_EQ(shifter.stage(), PitchShifter::Running);
    EXPECT_EQ(shifter.appliedMode(), PitchShifter::Bass);
}

TEST(PitchShifter, IdleBeforeTheFadeHasEndedChangesNothing)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<PitchShifter>();
    bench.setParameter("Mode", mode(PitchShifter::Textures));
    // 64 samples are far shorter than the 10 ms fade, so the shifter is still fading when idle is
    // called. Ten calls are more than a silent shifter needs to be reconfigured.
    bench.run(std::vector<float>(64, 0.5f), withoutIdle());
    ASSERT_EQ(shifter.stage(), PitchShifter::FadingOut);
    for (int i = 0; i < 10; ++i)
        shifter.idle();
    EXPECT_EQ(shifter.stage(), PitchShifter::FadingOut) << "idle reconfigures only a silent shifter";
    EXPECT_EQ(shifter.bufferLength(), static_cast<std::int32_t>(0.04f * rate)) << "the buffers are process's";
}

TEST(PitchShifter, OncePreparedForARateNeitherModeChangesNorClearsAllocate)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<PitchShifter>();
    Q7AudioBuffer input = Q7AudioBuffer::fromChannels({noise(64, 0.3f, 7), noise(64, 0.3f, 8)});
    Q7AudioBuffer output(2, 64);
    const PitchShifter::ModeIndex modes[] = {PitchShifter::Textures, PitchShifter::Beats, PitchShifter::Chords,
                                             PitchShifter::Bass, PitchShifter::Vocal};
    // Counting starts after the bench, the shifter and both buffers exist, so their own
    // allocations are left out. From here on the loop reuses those buffers instead of generating
    // new signals.
    TestSupport::AllocationCounter counter;
    for (const PitchShifter::ModeIndex m : modes)
    {
        // A change that idle completes, then one that a host's clear (on the audio
        // thread, at a transport change) completes before idle could.
        shifter.setParameter(PitchShifter::Mode, mode(m));
        // Twenty blocks are 1280 samples. At 44.1 kHz the fade-out takes seven blocks, the idle
        // calls about three and the fade-in seven more, so the change is complete before the mode
        // is checked.
        for (int block = 0; block < 20; ++block)
        {
            bench.processBlock(input, output, 0, 64, 0);
            shifter.idle();
        }
        EXPECT_EQ(shifter.appliedMode(), m);
        // The second change must ask for a mode other than m, or there would be nothing to
        // complete; Vocal therefore pairs with Textures.
        shifter.setParameter(PitchShifter::Mode,
                             mode(m == PitchShifter::Vocal ? PitchShifter::Textures : PitchShifter::Vocal));
        bench.processBlock(input, output, 0, 64, 0);
        // One block leaves the fade-out unfinished, so prepare has to apply the waiting mode by
        // itself and return to Running.
        bench.prepare();
        EXPECT_EQ(shifter.stage(), PitchShifter::Running);
        EXPECT_NE(shifter.appliedMode(), m);
    }
    EXPECT_EQ(counter.allocations(), 0u) << "the buffers hold the longest mode from the start";
}

TEST(PitchShifter, AfterTheReverbKeyTheModeParameterHasNoEffectUntilItIsWithdrawn)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<PitchShifter>();
    EXPECT_TRUE(bench.writeData(kxFourCC("revb"), nullptr, 0));
    EXPECT_EQ(shifter.requestedMode(), PitchShifter::ReverbSetting);
    // The key changes only the requested mode at first. The applied mode follows through the usual
    // fade and idle calls, which this run supplies because it keeps the bench's default options.
    bench.run(noise(8192, 0.3f, 4));
    EXPECT_EQ(shifter.appliedMode(), PitchShifter::ReverbSetting);
    EXPECT_EQ(shifter.bufferLength(), static_cast<std::int32_t>(0.12f * rate));

    bench.setParameter("Mode", mode(PitchShifter::Beats));
    EXPECT_EQ(shifter.requestedMode(), PitchShifter::ReverbSetting) << "ignored while the reverb setting holds";

    EXPECT_TRUE(bench.writeData(kxFourCC("nrvb"), nullptr, 0));
    // The earlier request for Beats was dropped, not stored, so the test sends it again after the
    // withdrawal.
    bench.setParameter("Mode", mode(PitchShifter::Beats));
    EXPECT_EQ(shifter.requestedMode(), PitchShifter::Beats);
    bench.run(noise(8192, 0.3f, 5));
    EXPECT_EQ(shifter.appliedMode(), PitchShifter::Beats);
    EXPECT_EQ(shifter.bufferLength(), static_cast<std::int32_t>(0.01f * rate));
    EXPECT_FALSE(bench.writeData(kxFourCC("nope"), nullptr, 0));
}

TEST(PitchShifter, EachModeShiftsASineByItsInterval)
{
    struct Case
    {
        PitchShifter::ModeIndex mode;
        float shift;
        double from;
        const char* reason;
    };
    const Case cases[] = {
        {PitchShifter::Vocal, 12.0f, 220.0, "an octave up"},
        {PitchShifter::Vocal, -12.0f, 440.0, "an octave down"},
        {PitchShifter::Chords, 7.0f, 330.0, "a fifth up with wide splices"},
        {PitchShifter::Bass, -5.0f, 220.0, "a fourth down on the bass setting"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        bench.create<PitchShifter>();
        bench.setParameter("Mode", mode(c.mode));
        bench.setParameter("Shift", shifterSemitones(c.shift));
        // Preparing after the parameters are set starts the shifter in the wanted mode and ratio,
        // with no mode fade in the measurement.
        bench.prepare();
        const auto output = bench.run(sine(88200, c.from, rate, 0.5f)).output.channel(0);
        const auto late = slice(output, 44100, 44100);
        const double to = c.from * std::exp2(c.shift / 12.0);
        EXPECT_GT(toneAmplitude(late, to, rate), 0.15f) << c.reason;
        EXPECT_LT(toneAmplitude(late, c.from, rate), 0.05f) << c.reason << ": little of the original left";
    }
}

TEST(PitchShifter, MovingFromUpToDownCrossfadesThroughTheDrySignal)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<PitchShifter>();
    bench.setParameter("Shift", shifterSemitones(5.0f));
    bench.prepare();
    bench.run(sine(8192, 300.0, rate));
    // Without a prepare here the change of direction has to happen while sound is running, which
    // is what starts the crossfade.
    bench.setParameter("Shift", shifterSemitones(-5.0f));

    // In blocks of 32: the crossfade runs 25 ms to the dry point and 25 ms back.
    const std::vector<float> dc(32, 0.5f);
    int fadingBlocks = 0;
    // Starts well above the limit of 0.01, so the test fails if no block of the crossfade comes
    // near the dry level.
    float nearestDry = 1.0f;
    for (int block = 0; block < 400; ++block)
    {
        const auto out = bench.run(dc).output.channel(0);
        if (shifter.directionFading())
        {
            ++fadingBlocks;
            // At the dry point the wet path is the input: output = 0.5 x at 100 % mix.
            nearestDry = std::min(nearestDry, std::abs(out[31] - 0.25f));
        }
    }
    // At 44.1 kHz this is 2 * 1102.5 / 32, about 69 blocks; the tolerance of 3 allows for the ends
    // falling inside a block.
    const float expected = 2.0f * 0.025f * rate / 32.0f;
    EXPECT_NEAR(static_cast<float>(fadingBlocks), expected, 3.0f);
    EXPECT_LT(nearestDry, 0.01f);
    EXPECT_LT(shifter.ratioMinusOne(), 0.0f) << "and it shifts down afterwards";
}

TEST(PitchShifter, SilentInputLongerThanTheBufferRestsWithoutWriting)
{
    Q7EffectBench bench;
    auto& shifter = bench.create<PitchShifter>();
    bench.run(noise(4096, 0.5f, 6));
    const std::int64_t block = 256;
    Q7AudioBuffer quiet(8, block);
    Q7AudioBuffer output(8, block);
    std::int64_t silentFor = 0;
    // The count is the silence already processed before the call. With a buffer of 1764 samples
    // the loop runs for counts 0 to 1536 and ends at 1792, so the next call is the first that may
    // rest. Until then old sound can still be in the buffer, and the output must not be flagged
    // silent.
    while (silentFor <= shifter.bufferLength())
    {
        const auto flags = bench.processBlock(quiet, output, 0, block, Fenn::Q7M::kxProcessInputSilent);
        EXPECT_EQ(flags & Fenn::Q7M::kxProcessOutputSilent, 0u) << silentFor;
        silentFor += block;
    }
    // A marker value: a resting call sets the silent flag but leaves the output buffer untouched,
    // so 0.25 must survive in both channels.
    output.fill(0.25f);
    const auto flags = bench.processBlock(quiet, output, 0, block, Fenn::Q7M::kxProcessInputSilent);
    EXPECT_NE(flags & Fenn::Q7M::kxProcessOutputSilent, 0u);
    EXPECT_EQ(output.channel(0)[0], 0.25f);
    EXPECT_EQ(output.channel(1)[block - 1], 0.25f);
}

// A splice reaches back periods at once: after a reset nothing of the sound from before
// may come back, in any mode and shifted either way.
TEST(PitchShifter, AResetForgetsWhatItHeardWhicheverWayItShifts)
{
    struct Case
    {
        const char* reason;
        float shift;
        PitchShifter::ModeIndex mode;
    };
    const Case cases[] = {
        {"an octave up", 12.0f, PitchShifter::Vocal},
        {"a fifth up with chords", 7.0f, PitchShifter::Chords},
        {"a third down", -4.0f, PitchShifter::Textures},
        {"no shift", 0.0f, PitchShifter::Bass},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Q7EffectBench bench;
        auto& shifter = bench.create<PitchShifter>();
        shifter.setParameter(PitchShifter::Mode, mode(c.mode));
        shifter.setParameter(PitchShifter::Shift, shifterSemitones(c.shift));
        bench.prepare();
        bench.run(noise(8192, 0.5f, 9));
        // The null stream info is the reset under test. No prepare call follows, so any noise left
        // in the buffer would show in the next run, and the comparison with zero is exact.
        shifter.setStreamInfo(nullptr);
        EXPECT_EQ(peak(bench.run(silence(8192)).output.channel(0)), 0.0f);
    }
}
