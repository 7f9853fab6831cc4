// The 5.1 utilities: the two panners with their rotation, the downmix and the tester.
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/utility/StereoSurroundPan.h"
#include "dsplib/effects/utility/SurroundDownmix.h"
#include "dsplib/effects/utility/SurroundPan.h"
#include "dsplib/effects/utility/SurroundTester.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::StereoSurroundPan;
using Fenn::Q7M::SurroundDownmix;
using Fenn::Q7M::SurroundPan;
using Fenn::Q7M::SurroundTester;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;
/** Buffer channels, in the library's order. */
enum Channel : int
{
    // The five main channels take 0 to 4 and the LFE comes last, so a loop that stops below 5
    // visits every main speaker and leaves the LFE out.
    L = 0,
    R = 1,
    Ls = 2,
    Rs = 3,
    C = 4,
    LFE = 5,
};
// Bits 20 to 22 of the block flags. The downmix cases expect bit 20 (0x100000) to stay set while
// the rear pair keeps its outputs. The front pair has no bit here: the whole mask is expected to
// clear while L and R still carry signal.
constexpr std::uint64_t activeGroups = 0x700000;

// Uses one count for inputs and outputs; every other setting keeps its default.
Q7BenchSettings channels(int count)
{
    Q7BenchSettings settings;
    settings.numInputs = count;
    settings.numOutputs = count;
    return settings;
}

/** The normalised value of a bipolar percent. */
float bipercent(float percent)
{
    // Maps -100 to 0, 0 to 0.5 and 100 to 1, so 20 percent becomes 0.6.
    return percent / 200.0f + 0.5f;
}

/** Every gain of the panner's matrix, input by buffer channel, as it should be. */
using Matrix = std::map<std::pair<int, int>, float>;

// Compares the gains with a sparse matrix: a pair missing from the map must be zero within the
// tolerance, so a stray gain fails as surely as a wrong one. The LFE output is not covered, and
// tests that care about it read currentLfeGain themselves.
void expectMatrix(const Fenn::Q7M::SurroundPanner& panner, int inputs, const Matrix& expected, float tolerance,
                  const char* reason)
{
    for (int in = 0; in < inputs; ++in)
        for (int out = 0; out < 5; ++out)
        {
            const auto found = expected.find({in, out});
            const float want = found == expected.end() ? 0.0f : found->second;
            EXPECT_NEAR(panner.currentGain(in, out), want, tolerance) << reason << ": input " << in << " to " << out;
        }
}

/** Six distinct signals. */
Q7AudioBuffer sixSignals(std::int64_t frames)
{
    std::vector<std::vector<float>> channels;
    // The third argument differs for each channel, so a swapped or leaking channel shows up as a
    // difference.
    for (int c = 0; c < 6; ++c)
        channels.push_back(noise(frames, 0.5f, static_cast<std::uint32_t>(c + 1)));
    return Q7AudioBuffer::fromChannels(channels);
}

} // namespace

TEST(SurroundPanTest, TheMatrixFollowsEachSetting)
{
    // Its square is about 0.501, so the two shares together carry roughly the power of the input.
    const float w1 = 0.70775f; // the pan law half-way between two speakers
    struct Case
    {
        SurroundPan::Parameter parameter;
        float value;
        Matrix matrix;
        const char* reason;
    };
    // Each case moves one parameter and leaves the rest at their defaults. Positive rotation
    // follows the ring L, C, R, Rs, Ls and back to L, so one of its five places is 20 percent. At
    // 10 percent L stands midway between L and C and gives w1 to both; at 40 percent it skips C
    // and lands on R.
    const Case cases[] = {
        {SurroundPan::Rotate,
         0.5f,
         {{{L, L}, 1}, {{R, R}, 1}, {{Ls, Ls}, 1}, {{Rs, Rs}, 1}, {{C, C}, 1}},
         "the defaults pass every main channel unchanged"},
        {SurroundPan::Rotate,
         bipercent(20.0f),
         {{{L, C}, 1}, {{C, R}, 1}, {{R, Rs}, 1}, {{Rs, Ls}, 1}, {{Ls, L}, 1}},
         "a fifth of a turn moves each channel one speaker on"},
        {SurroundPan::Rotate,
         bipercent(40.0f),
         {{{L, R}, 1}, {{C, Rs}, 1}, {{R, Ls}, 1}, {{Rs, L}, 1}, {{Ls, C}, 1}},
         "two fifths move each channel two speakers on"},
        {SurroundPan::Rotate,
         bipercent(10.0f),
         {{{L, L}, w1},
          {{L, C}, w1},
          {{C, C}, w1},
          {{C, R}, w1},
          {{R, R}, w1},
          {{R, Rs}, w1},
          {{Rs, Rs}, w1},
          {{Rs, Ls}, w1},
          {{Ls, Ls}, w1},
          {{Ls, L}, w1}},
         "a tenth of a turn shares each channel between two neighbours"},
        {SurroundPan::LRCmix,
         0.0f,
         {{{L, C}, 0.5f}, {{R, C}, 0.5f}, {{Ls, Ls}, 1}, {{Rs, Rs}, 1}, {{C, C}, 1}},
         "LRC mix 0 sends L and R only to the centre"},
        {SurroundPan::Center,
         0.0f,
         {{{L, L}, 1}, {{R, R}, 1}, {{Ls, Ls}, 1}, {{Rs, Rs}, 1}, {{C, L}, 0.7087f}, {{C, R}, 0.7087f}},
         "centre level 0 moves the centre to L and R"},
        {SurroundPan::RearOrder,
         1.0f,
         {{{L, L}, 1}, {{R, R}, 1}, {{Ls, Rs}, 1}, {{Rs, Ls}, 1}, {{C, C}, 1}},
         "RL exchanges the rear outputs"},
        {SurroundPan::FrontRearDivergence,
         0.0f,
         {{{L, L}, 0.5f},
          {{L, Ls}, 0.5f},
          {{Ls, L}, 0.5f},
          {{Ls, Ls}, 0.5f},
          {{R, R}, 0.5f},
          {{R, Rs}, 0.5f},
          {{Rs, R}, 0.5f},
          {{Rs, Rs}, 0.5f},
          {{C, C}, 1}},
         "no front-rear divergence mixes each side's front and rear evenly"},
    };
    for (const Case& c : cases)
    {
        // A new bench for each case keeps one case's setting and gains out of the next.
        Q7EffectBench bench(channels(6));
        auto& panner = bench.create<SurroundPan>();
        // Set before prepare because the gains are read with no audio processed in between. The
        // cases rely on prepare leaving them at their targets, whereas a change made while running
        // takes time to arrive.
        panner.setParameter(c.parameter, c.value);
        bench.prepare();
        expectMatrix(panner, 5, c.matrix, 2e-3f, c.reason);
        EXPECT_EQ(panner.currentLfeGain(), 0.0f) << c.reason;
    }
}

TEST(SurroundPanTest, NoMasterDivergenceSendsEveryInputToEverySpeakerAtOneFifth)
{
    Q7EffectBench bench(channels(6));
    auto& panner = bench.create<SurroundPan>();
    panner.setParameter(SurroundPan::MasterDivergence, 0.0f);
    bench.prepare();
    // One fifth for each of the 25 pairs: five equal inputs then add up to their own level at
    // every speaker.
    for (int in = 0; in < 5; ++in)
        for (int out = 0; out < 5; ++out)
            EXPECT_NEAR(panner.currentGain(in, out), 0.2f, 1e-6f) << in << " to " << out;
}

TEST(SurroundPanTest, AtTheDefaultsTheSignalPassesAndTheLfeOnlyCarriesItsOwnInput)
{
    Q7EffectBench bench(channels(6));
    bench.create<SurroundPan>();
    const auto input = sixSignals(4096);
    const auto result = bench.run(input);
    // The comparison starts at the first frame, so a fade-in from zero gain would fail here.
    for (int c = 0; c < 6; ++c)
        EXPECT_LT(maxAbsDifference(result.output.channel(c), input.channel(c)), 1e-5f) << c;
    EXPECT_EQ(result.blockFlags[0] & activeGroups, activeGroups) << "every group is reported active";
    // Processing must not allocate, since an allocation can stall an audio thread.
    EXPECT_EQ(result.allocations, 0u);
}

TEST(SurroundPanTest, AChangeGlidesToItsTargetWithinTwoUpdates)
{
    Q7EffectBench bench(channels(6));
    auto& panner = bench.create<SurroundPan>();
    EXPECT_EQ(panner.getInterval(), 64);
    panner.setParameter(SurroundPan::Rotate, bipercent(20.0f));
    // 32 frames are half an update interval, so the gain from L to L, which starts at 1, must
    // still be on its way down.
    bench.run(sixSignals(32));
    EXPECT_GT(panner.currentGain(L, L), 0.1f) << "no jump";
    // With the 32 frames before, 192 have gone in, which is three intervals of 64 and so covers
    // two whole updates.
    bench.run(sixSignals(160));
    EXPECT_NEAR(panner.currentGain(L, C), 1.0f, 1e-3f);
    EXPECT_NEAR(panner.currentGain(L, L), 0.0f, 1e-3f);
    bench.setSampleRate(48000.0f);
    // 1.45 ms at 48 kHz is 69.6 frames; the expected 69 is that value cut down, not rounded.
    EXPECT_EQ(panner.getInterval(), 69) << "about 1.45 ms at every rate";
}

TEST(SurroundPanTest, ASyncedAutoTurnFollowsTheSongPosition)
{
    // Division "4": one turn per beat; the phase runs from -1 to 1 over the turn.
    Q7EffectBench bench(channels(6));
    auto& panner = bench.create<SurroundPan>();
    panner.setParameter(SurroundPan::Auto, 1.0f);
    panner.setParameter(SurroundPan::Sync, 1.0f);
    // Position 9 on a scale of 0 to 15. Both the display check and the expected phases depend on
    // this division.
    panner.setParameter(SurroundPan::Rate, 9.0f / 15.0f);
    EXPECT_TRUE(panner.hasDynamicDescriptor(SurroundPan::Rate));
    EXPECT_EQ(bench.displayText("Rate").substr(0, 2), "4 ") << "synced: a tempo division";
    // The beats jump, so the phase has to come from the song position and not from counted frames.
    // Beat 0.25 gives 0.5, beat 1.5 sits on the wrap and gives -1, and beat 2.75 gives -0.5.
    for (const double beat : {0.25, 1.5, 2.75})
    {
        bench.stream().songPosition = beat;
        Q7AudioBuffer in(6, 1);
        Q7AudioBuffer out(6, 1);
        // A single frame keeps the phase close to the position just set, within the tolerance of
        // 0.01.
        bench.processBlock(in, out, 0, 1, 0);
        const double expected = std::fmod(beat * 2.0 + 1.0, 2.0) - 1.0;
        EXPECT_NEAR(panner.getPhase(), expected, 0.01) << beat;
    }
    panner.setParameter(SurroundPan::Sync, 0.0f);
    const auto text = bench.displayText("Rate");
    // The text needs at least three characters, or substr throws.
    EXPECT_EQ(text.substr(text.size() - 3), " Hz") << "free again: hertz, not " << text;
}

TEST(StereoSurroundPanTest, WidthPositionAndDivergencePlaceThePair)
{
    struct Case
    {
        // All are normalised. For frontRear 1 is the front and 0 the rear, and leftRight 0.5 keeps
        // the pair centred.
        float width, leftRight, frontRear, divergence;
        Matrix matrix;
        // Set per case: the placed pairs are held to 1e-3, the even half gains to 1e-6.
        float tolerance;
        const char* reason;
    };
    const Case cases[] = {
        {1.0f,
         0.5f,
         1.0f,
         1.0f,
         {{{L, L}, 1}, {{R, R}, 1}},
         1e-3f,
         "full width at the front: each input to its front speaker"},
        {1.0f,
         0.5f,
         0.0f,
         1.0f,
         {{{L, Ls}, 1}, {{R, Rs}, 1}},
         1e-3f,
         "full width at the rear: each input to its rear speaker"},
        {0.5f,
         0.5f,
         0.5f,
         0.0f,
         {{{L, L}, 0.5f},
          {{L, R}, 0.5f},
          {{L, C}, 0.5f},
          {{L, Ls}, 0.5f},
          {{L, Rs}, 0.5f},
          {{R, L}, 0.5f},
          {{R, R}, 0.5f},
          {{R, C}, 0.5f},
          {{R, Ls}, 0.5f},
          {{R, Rs}, 0.5f}},
         1e-6f,
         "no divergence: every gain one half"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench(channels(6));
        auto& panner = bench.create<StereoSurroundPan>();
        panner.setParameter(StereoSurroundPan::InputWidth, c.width);
        panner.setParameter(StereoSurroundPan::LeftRight, c.leftRight);
        panner.setParameter(StereoSurroundPan::FrontRear, c.frontRear);
        panner.setParameter(StereoSurroundPan::Divergence, c.divergence);
        bench.prepare();
        // Only the stereo pair goes through this matrix, hence two inputs. The other channels are
        // added to the outputs directly, which the next test checks.
        expectMatrix(panner, 2, c.matrix, c.tolerance, c.reason);
    }
}

TEST(StereoSurroundPanTest, TheSurroundInputsPassAndTheLfeSendTakesThePair)
{
    Q7EffectBench bench(channels(6));
    auto& panner = bench.create<StereoSurroundPan>();
    // With no divergence every gain is one half, so the expected sums below do not depend on width
    // or position.
    panner.setParameter(StereoSurroundPan::Divergence, 0.0f);
    panner.setParameter(StereoSurroundPan::LFELevel, 0.5f);
    bench.prepare();
    EXPECT_NEAR(panner.currentLfeGain(), 0.5f, 1e-6f);
    const auto input = sixSignals(1024);
    const auto out = bench.run(input).output;
    for (std::size_t i = 0; i < 1024; i += 97)
    {
        const float pair = input.channel(L)[i] + input.channel(R)[i];
        // L reaches its own speaker only through the matrix, so no separate input term is added
        // here, unlike for C, Rs and LFE.
        EXPECT_NEAR(out.channel(L)[i], 0.5f * pair, 1e-5f);
        EXPECT_NEAR(out.channel(C)[i], 0.5f * pair + input.channel(C)[i], 1e-5f);
        EXPECT_NEAR(out.channel(Rs)[i], 0.5f * pair + input.channel(Rs)[i], 1e-5f);
        EXPECT_NEAR(out.channel(LFE)[i], 0.5f * pair + input.channel(LFE)[i], 1e-5f);
    }
}

TEST(StereoSurroundPanTest, AfterTheTailFlaggedSilenceRestsAndSoundResumesAtOnce)
{
    Q7EffectBench bench(channels(6));
    bench.create<StereoSurroundPan>();
    bench.run(sixSignals(4096));
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto quiet = bench.run(silence(static_cast<std::int64_t>(0.25f * rate)), flagged);
    // Only the last block is checked, because earlier ones may still carry the tail.
    EXPECT_TRUE(quiet.reportedSilent(quiet.blockFlags.size() - 1));
    // The very first block of new sound must already count as sounding, or its start would be
    // lost.
    EXPECT_FALSE(bench.run(sixSignals(512)).reportedSilent(0));
}

TEST(SurroundDownmixTest, TheDefaultsFoldFiveOneIntoStereo)
{
    Q7EffectBench bench(channels(6));
    bench.create<SurroundDownmix>();
    const auto input = sixSignals(1024);
    Q7AudioBuffer output(6, 1024);
    // Prefilled with a non-zero value, so the zero check at the end proves that the unused outputs
    // are really cleared and not just left alone.
    output.fill(0.25f);
    auto in = input;
    const auto flags = bench.processBlock(in, output, 0, 1024, activeGroups);
    EXPECT_EQ(flags & activeGroups, 0u) << "only the front pair carries signal now";
    for (std::size_t i = 0; i < 1024; i += 31)
    {
        // The centre enters both sides at about -6 dB and the LFE at about -20 dB, while the rear
        // channels are added at full level.
        const float shared = 0.501264f * input.channel(C)[i] + 0.099856f * input.channel(LFE)[i];
        EXPECT_NEAR(output.channel(L)[i], input.channel(L)[i] + input.channel(Ls)[i] + shared, 1e-5f);
        EXPECT_NEAR(output.channel(R)[i], input.channel(R)[i] + input.channel(Rs)[i] + shared, 1e-5f);
    }
    for (const int silent : {Ls, Rs, C, LFE})
        EXPECT_EQ(peak(output.channel(silent)), 0.0f) << silent;
}

TEST(SurroundDownmixTest, WidthsSwitchesAndOutputShapeTheMix)
{
    struct Case
    {
        SurroundDownmix::Parameter parameter;
        float value;
        float leftFromL, leftFromR, leftFromLs; ///< gains of outL
        float rsFromRs;                         ///< gain of outRs
        std::uint64_t groups;                   ///< activity after the call, all groups coming in
        const char* reason;
    };
    // Width w gives L a gain of (1 + w) / 2 from its own side and (1 - w) / 2 from the other: 0
    // yields 0.5 and 0.5, while 2 (200 %) yields 1.5 and -0.5. For the output level, 20 dB is a
    // factor of 10^(20/20) = 10.
    const Case cases[] = {
        {SurroundDownmix::WidthLR, 0.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0, "front width 0 % gives the mono front"},
        {SurroundDownmix::WidthLR, 1.0f, 1.5f, -0.5f, 1.0f, 0.0f, 0, "front width 200 % widens it"},
        {SurroundDownmix::DownmixLsRs, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0x100000,
         "rear downmix off: the rear pair keeps its own outputs and stays active"},
        {SurroundDownmix::Output, 1.0f, 10.0f, 0.0f, 10.0f, 0.0f, 0, "output +20 dB raises every level tenfold"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench(channels(6));
        auto& downmix = bench.create<SurroundDownmix>();
        downmix.setParameter(c.parameter, c.value);
        bench.prepare();
        for (const int source : {L, R, Ls, Rs})
        {
            Q7AudioBuffer in(6, 64);
            Q7AudioBuffer out(6, 64);
            // A constant 1 on one channel makes each output sample equal to the gain from that
            // channel.
            in.channel(source).assign(64, 1.0f);
            const auto flags = bench.processBlock(in, out, 0, 64, activeGroups);
            const float want = source == L    ? c.leftFromL
                               : source == R  ? c.leftFromR
                               : source == Ls ? c.leftFromLs
                                              : 0.0f;
            // Rs is judged at its own output, since the table holds no gain from Rs to L. For the
            // others the tolerance grows with the gain: 0.01 at a gain of 10, but never below
            // 0.001.
            if (source != Rs)
                EXPECT_NEAR(out.channel(L)[63], want, 1e-3f * std::max(1.0f, std::abs(want)))
                    << c.reason << ", from " << source;
            else
                EXPECT_NEAR(out.channel(Rs)[63], c.rsFromRs, 1e-4f) << c.reason;
            // The result must be the same for each source: the groups follow the incoming flags
            // and the settings, not which channel happens to sound.
            EXPECT_EQ(flags & activeGroups, c.groups) << c.reason;
        }
    }
}

TEST(SurroundTesterTest, AToneWalksThroughTheChannelsOneSecondEach)
{
    Q7EffectBench bench(channels(8));
    auto& tester = bench.create<SurroundTester>();
    const std::int64_t second = static_cast<std::int64_t>(rate);
    // The step moves on once a block crosses the second: blocks of 441 cross it exactly.
    for (int step = 0; step < 10; ++step)
    {
        Q7AudioBuffer in(8, second);
        Q7AudioBuffer out(8, second);
        for (std::int64_t done = 0; done < second; done += 441)
            bench.processBlock(in, out, done, 441, 0);
        const int expectedStep = step % SurroundTester::numSteps;
        for (int c = 0; c < 8; ++c)
        {
            // Only the second half of each second is measured, which leaves out whatever happens
            // around the step change.
            const auto half = slice(out.channel(c), second / 2, second / 2);
            // A step of 8 or above matches no channel, so all eight outputs must then be silent.
            if (expectedStep < 8 && c == expectedStep)
            {
                EXPECT_NEAR(peak(half), 0.125f, 0.003f) << "second " << step;
                // The pitch identifies the channel: 250 Hz on channel 0, rising by 250 Hz each to
                // 2000 Hz on channel 7.
                EXPECT_GT(toneAmplitude(half, 250.0 * (c + 1), rate), 0.05f) << "second " << step;
            }
            else
            {
                EXPECT_EQ(peak(half), 0.0f) << "second " << step << ", channel " << c;
            }
        }
    }
    // Ten seconds make a full round, back to the first step.
    EXPECT_EQ(tester.currentStep(), 0);
}

TEST(SurroundTesterTest, OnASixChannelStreamChannelsSixAndSevenAreNeverWritten)
{
    Q7EffectBench bench(channels(6));
    bench.create<SurroundTester>();
    const std::int64_t second = static_cast<std::int64_t>(rate);
    // The buffers have two channels more than the stream, so a write past channel 5 lands in
    // memory the test can inspect.
    Q7AudioBuffer in(8, 512);
    Q7AudioBuffer out(8, 512);
    out.fill(0.25f);
    std::uint64_t flags = 0;
    // Nine seconds take the tester past the steps for channels 6 and 7. The count only measures
    // time; each call reuses the same 512 frames. The silent flag goes in set on every block, so
    // the tester itself has to clear it.
    for (std::int64_t done = 0; done < 9 * second; done += 512)
        flags = bench.processBlock(in, out, 0, 512, Fenn::Q7M::kxProcessOutputSilent);
    EXPECT_EQ(out.channel(6), std::vector<float>(512, 0.25f));
    EXPECT_EQ(out.channel(7), std::vector<float>(512, 0.25f));
    // These flags come from the last block, which lies beyond the eight channel steps, so the
    // output must not be reported silent even there.
    EXPECT_EQ(flags & Fenn::Q7M::kxProcessOutputSilent, 0u);
    EXPECT_EQ(flags & 0xF00000, 0xF00000u);
}
