// The room reverb's parts (its spaces' reflections, its tail's loop, its widths) and its
// reduced front end's forwarding and voicings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/tests/BeatEffectsAsHostsRunThem.h"
#include "dsplib/effects/reverb/FeedbackDelayNetwork8.h"
#include "dsplib/effects/reverb/StereoReverb.h"
#include "dsplib/effects/reverb/StereoReverbSimplified.h"

using Fenn::Q7M::EarlyReflectionPattern;
using Fenn::Q7M::FeedbackDelayNetwork8;
using Fenn::Q7M::StereoReverb;
using Fenn::Q7M::StereoReverbSimplified;
using TestSupport::menuItem;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::rate;
using namespace TestSupport::Q7Signals;

namespace {

/** A room heard wet alone, set up. */
StereoReverb& wetRoom(Q7EffectBench& bench)
{
    // A reference to the effect the bench created, so it is used only while that bench lives.
    // Callers add their own settings and then call prepare() before any audio runs.
    auto& room = bench.create<StereoReverb>();
    room.setParameter(StereoReverb::Mix, 1.0f);
    return room;
}

} // namespace

TEST(StereoReverb, EverySpaceButOffHasSixteenReflectionsInOrderWithinItsSpan)
{
    // Built directly, without a bench: only the pattern tables are read and no audio runs.
    StereoReverb room(nullptr, nullptr);
    float previousSpan = 0.0f;
    // The loop must follow menu order, because each space's span is compared with that of the
    // space before it.
    for (int space = 0; space < StereoReverb::numSpaces; ++space)
    {
        SCOPED_TRACE(space);
        const auto& taps = room.spacePattern(space).taps;
        float energy = 0.0f;
        float previous = 0.0f;
        // Collects the distinct side values; a pattern whose taps all lie on one side would leave
        // one entry here instead of two.
        std::set<int> sides;
        for (const auto& tap : taps)
        {
            // Sum of the squared gains to both ears over the whole pattern. Sixteen taps of 0.1768
            // on each side, for example, would give 16 x 2 x 0.03125 = 1.
            energy += tap.left * tap.left + tap.right * tap.right;
            // Greater or equal, so two reflections may share an arrival time; only a step
            // backwards fails.
            EXPECT_GE(tap.seconds, previous) << "the reflections arrive in order";
            previous = tap.seconds;
            sides.insert(tap.side);
        }
        if (space == 0)
        {
            // Squares cannot cancel each other, so a sum of exactly zero means that there is no
            // gain hidden in any tap.
            EXPECT_EQ(energy, 0.0f) << "Off has no reflections";
            // Leaves previousSpan at 0, so the first real space only has to reach beyond zero.
            continue;
        }
        // The tolerance covers float rounding in the stored gains and in the sum. Equal energy
        // keeps a change of space from also being a change of level.
        EXPECT_NEAR(energy, 1.0f, 1e-4f) << "the pattern's energy is one, whatever the space";
        EXPECT_GT(taps.front().seconds, 0.0f);
        EXPECT_GT(taps.back().seconds, previousSpan) << "each space of the menu reaches further than the one before";
        EXPECT_LE(taps.back().seconds, 0.2f);
        EXPECT_EQ(sides.size(), 2u) << "reflections come from both sides";
        previousSpan = taps.back().seconds;
    }
}

TEST(StereoReverb, TheEarlyReflectionsAloneArriveAfterThePreDelayAndEndWithTheirSpan)
{
    Q7EffectBench bench;
    auto& room = wetRoom(bench);
    room.setParameter(StereoReverb::ErTailMix, 0.0f);                              // reflections only
    room.setParameter(StereoReverb::ErType, menuItem(3, StereoReverb::numSpaces)); // Room
    room.setParameter(StereoReverb::PreDelay, 0.4f);                               // 40 ms
    room.setParameter(StereoReverb::LowCut, 0.0f);
    room.setParameter(StereoReverb::HighCut, 1.0f);
    bench.prepare();
    // A single click as input turns the output into the room's impulse response, in which each
    // reflection can be found by its time.
    const auto output = bench.run(impulse(22050)).output;
    // The threshold of 1e-3 skips tiny numbers, so that first is the arrival of a real reflection.
    const auto first = firstAbove(output.channel(0), 1e-3f);
    // 0.040 s x 44100 is about frame 1764, and the upper bound of 0.052 s is about frame 2293. The
    // first reflection must fall between the two.
    EXPECT_GE(first, static_cast<std::int64_t>(0.040f * rate)) << "nothing before the pre-delay";
    EXPECT_LT(first, static_cast<std::int64_t>(0.052f * rate)) << "the first reflection soon after it";
    // Room's pattern ends at 24 ms at the default size and length: past it only the
    // filters' ringing remains.
    const auto end = static_cast<std::int64_t>((0.040f + 0.024f + 0.005f) * rate);
    // From about frame 3042 (40 ms of pre-delay, 24 ms of pattern, 5 ms for the filters) the next
    // 0.1 s must stay below 2 % of the peak. A tail leaking in despite the balance would fill this
    // stretch.
    EXPECT_LT(peak(slice(output.channel(0), end, 4410)), 0.02f * peak(output.channel(0)));
}

TEST(StereoReverb, WithReflectionsOffTheTailIsHeardWhateverTheBalance)
{
    Q7EffectBench bench;
    auto& room = wetRoom(bench);
    // A balance of 0 asks for reflections only, and the next line takes the reflections away.
    // Followed literally, the two settings would leave a wet signal of nothing.
    room.setParameter(StereoReverb::ErTailMix, 0.0f);
    room.setParameter(StereoReverb::ErType, 0.0f);
    bench.prepare();
    const auto output = bench.run(impulse(44100)).output;
    // The stretch from 0.25 s to 0.5 s lies beyond the 0.2 s that the longest pattern may span, so
    // sound found here comes from the tail.
    EXPECT_GT(rms(slice(output.channel(0), 11025, 11025)), 1e-3f);
}

TEST(StereoReverb, TheTailsLoopStaysBelowOneAtEveryExtremeAndEveryRate)
{
    // Two sample rates and both ends of four controls give 32 combinations, each with a bench and
    // a room of its own, so no setting carries over to the next.
    for (const float sampleRate : {44100.0f, 192000.0f})
        for (const float time : {0.0f, 1.0f})
            for (const float low : {0.0f, 1.0f})
                for (const float high : {0.0f, 1.0f})
                    for (const float size : {0.0f, 1.0f})
                    {
                        Q7BenchSettings settings;
                        settings.sampleRate = sampleRate;
                        Q7EffectBench bench(settings);
                        auto& room = bench.create<StereoReverb>();
                        room.setParameter(StereoReverb::Time, time);
                        room.setParameter(StereoReverb::TimeLow, low);
                        room.setParameter(StereoReverb::TimeHigh, high);
                        room.setParameter(StereoReverb::RoomSize, size);
                        // FreqLow at its top and FreqHigh at its bottom stay fixed for all
                        // combinations. No prepare() or audio follows, so the gains read below are
                        // what setParameter() alone has worked out.
                        room.setParameter(StereoReverb::FreqLow, 1.0f);
                        room.setParameter(StereoReverb::FreqHigh, 0.0f);
                        for (int k = 0; k < FeedbackDelayNetwork8::numLines; ++k)
                        {
                            // What circulates is multiplied by the loop gain on every pass: after
                            // 1000 passes 1.001 has grown to 2.7 times, while 0.999 has fallen to
                            // 0.37. The limit sits a little under one to leave a margin.
                            EXPECT_LT(room.tailNetwork().largestGain(k), 0.999f)
                                << sampleRate << " " << time << " " << low << " " << high << " " << size;
                            // The lower bound rules out a loop that is stable only because it
                            // passes nothing, which matters most at the shortest time.
                            EXPECT_GT(room.tailNetwork().midGain(k), 0.0f);
                        }
                    }
}

TEST(StereoReverb, TheLongestTimeAtTheSmallestSizeStaysBoundedUnderLoudNoise)
{
    Q7EffectBench bench;
    auto& room = wetRoom(bench);
    // Longest decay and shortest lines together: the signal goes round most often while losing
    // least per pass, which is the hardest case for stability.
    room.setParameter(StereoReverb::Time, 1.0f);
    room.setParameter(StereoReverb::TimeLow, 1.0f);
    room.setParameter(StereoReverb::RoomSize, 0.0f);
    room.setParameter(StereoReverb::Density, 1.0f);
    bench.prepare();
    const auto result = bench.run(noise(static_cast<std::int64_t>(rate * 4.0f), 1.0f, 31));
    // Checked first, and fatal, because comparisons with NaN are false and could let a broken
    // output slip through the peak measurements below.
    ASSERT_TRUE(allFinite(result.output.channel(0)));
    // The first second is measured against the fourth, since a long tail may still be filling up
    // during the first.
    const float early = peak(slice(result.output.channel(0), 0, static_cast<std::int64_t>(rate)));
    const float late =
        peak(slice(result.output.channel(0), static_cast<std::int64_t>(rate * 3.0f), static_cast<std::int64_t>(rate)));
    // With an early peak of 2 the late one may reach 9. The factor allows for the tail's build-up
    // and the added 1 keeps the bound usable when the early peak is small; a loop that really
    // grows would pass it within seconds.
    EXPECT_LT(late, 4.0f * early + 1.0f) << "the level settles instead of growing";
}

TEST(StereoReverb, TheWidthsNarrowTheInputAndTheWet)
{
    struct Case
    {
        std::int64_t parameter;
        const char* why;
    };
    const Case cases[] = {
        {StereoReverb::InputWidth, "a room that hears only the mid hears nothing of a side-only input"},
        {StereoReverb::OutputWidth, "a wet of no width is the same on both sides"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& room = wetRoom(bench);
        room.setParameter(c.parameter, 0.0f);
        // Set up after the width, so that the run starts at the new setting and no glide lets the
        // old width through.
        bench.prepare();
        // The right channel is the exact negative of the left, so the mid is zero in every frame:
        // 0.3 and -0.3 sum to 0. Both cases use this side-only input.
        const auto side = noise(22050, 0.5f, 32);
        std::vector<float> opposite(side.size());
        std::transform(side.begin(), side.end(), opposite.begin(), [](float x) { return -x; });
        const auto output = bench.run(Q7AudioBuffer::fromChannels({side, opposite})).output;
        if (c.parameter == StereoReverb::InputWidth)
        {
            EXPECT_LT(peak(output.channel(0)), 1e-6f) << c.why;
        }
        else
        {
            // Sound has to be there first, since two silent channels would also count as equal.
            EXPECT_GT(rms(output.channel(0)), 1e-3f);
            EXPECT_LT(maxAbsDifference(output.channel(0), output.channel(1)), 1e-6f) << c.why;
        }
    }
}

TEST(StereoReverb, ALargerRoomSpreadsItsLinesAndTheirLengthsGlideThere)
{
    Q7EffectBench bench;
    // The Mix stays at its default, because this test reads only line lengths and never looks at
    // the output.
    auto& room = bench.create<StereoReverb>();
    room.setParameter(StereoReverb::RoomSize, 0.0f);
    // Without this the line could still be gliding from the default size when its small length is
    // read.
    bench.prepare();
    const float small = room.tailNetwork().lengthInSamples(7);
    room.setParameter(StereoReverb::RoomSize, 1.0f);
    // 64 frames are about 1.5 ms, enough to start the glide but far too few to finish it.
    bench.run(noise(64, 0.5f, 33));
    const float moving = room.tailNetwork().lengthInSamples(7);
    bench.run(noise(22050, 0.5f, 33));
    const float large = room.tailNetwork().lengthInSamples(7);
    // Size 0 shrinks the line to a quarter: 0.25 x 0.0997 s x 44100 is about 1099 samples, against
    // about 4397 at full size.
    EXPECT_NEAR(small, 0.25f * 0.0997f * rate, 1.0f);
    EXPECT_NEAR(large, 0.0997f * rate, 1.0f);
    EXPECT_GT(moving, small);
    // The halfway point is about 2748 samples; after 64 frames the length must have left 1099 but
    // still be below that.
    EXPECT_LT(moving, 0.5f * (small + large)) << "a size change glides, it does not jump";
}

TEST(StereoReverbSimplified, ItsFirstFourDescriptorsAreTheInnerReverbsAndItsTableAgrees)
{
    StereoReverbSimplified reduced(nullptr, nullptr);
    StereoReverb& inner = reduced.getReverb();
    // Entry i is the inner parameter behind reduced parameter i, so the order must follow the
    // reduced enum. Mode is the first index after the forwarded controls and serves as the loop
    // bound; a control added before it needs an entry here, or the loops read past the array.
    const std::int64_t inners[4] = {StereoReverb::LowCut, StereoReverb::Time, StereoReverb::HighCut, StereoReverb::Mix};
    for (std::int64_t i = 0; i < StereoReverbSimplified::Mode; ++i)
    {
        SCOPED_TRACE(i);
        // Compares the pointers, not the contents: the reduced effect must hand out the very same
        // descriptor object, so the two cannot drift apart.
        EXPECT_EQ(reduced.getParameterInfo(i), inner.getParameterInfo(inners[i]))
            << "the inner reverb's own descriptor";
        EXPECT_EQ(reduced.getParameter(i), inner.getParameterInfo(inners[i])->defaultValue);
    }
    // Restoring the defaults from its own table gives the inner reverb's defaults too.
    for (std::int64_t i = 0; i < StereoReverbSimplified::NumParameters; ++i)
        reduced.setParameter(i, 0.9f);
    // Resetting also moves Mode and Setup, which set inner parameters of their own. The four
    // forwarded controls must still end at the inner defaults.
    reduced.resetToDefaults();
    for (std::int64_t i = 0; i < StereoReverbSimplified::Mode; ++i)
        EXPECT_EQ(reduced.getParameter(i), inner.getParameterInfo(inners[i])->defaultValue) << i;
    EXPECT_STREQ(reduced.getParameterInfo(StereoReverbSimplified::Mode)->label, "Mode");
    EXPECT_STREQ(reduced.getParameterInfo(StereoReverbSimplified::Setup)->label, "Setup");
}

TEST(StereoReverbSimplified, ItsFourControlsReachTheInnerReverb)
{
    StereoReverbSimplified reduced(nullptr, nullptr);
    const std::int64_t inners[4] = {StereoReverb::LowCut, StereoReverb::Time, StereoReverb::HighCut, StereoReverb::Mix};
    for (std::int64_t i = 0; i < StereoReverbSimplified::Mode; ++i)
    {
        // The values 0.125, 0.25, 0.375 and 0.5 all differ, so two swapped controls would show,
        // and they are exact in binary, so plain equality holds.
        reduced.setParameter(i, 0.125f * static_cast<float>(i + 1));
        EXPECT_EQ(reduced.getReverb().getParameter(inners[i]), 0.125f * static_cast<float>(i + 1)) << i;
    }
}

TEST(StereoReverbSimplified, EveryModeAndSetupIsAVoicingOfItsOwnAndLeavesTheFourControlsAlone)
{
    StereoReverbSimplified reduced(nullptr, nullptr);
    // A value set once and then looked for after every voicing change, to catch a voicing that
    // writes over the user's Time.
    reduced.setParameter(StereoReverbSimplified::Time, 0.42f);
    // Holds the complete inner parameter list of each voicing. Inserting an equal list reports
    // false, so all 40 combinations must differ in at least one value.
    std::set<std::vector<float>> voicings;
    for (int mode = 0; mode < 4; ++mode)
        for (int setup = 0; setup < 10; ++setup)
        {
            reduced.setParameter(StereoReverbSimplified::Mode, menuItem(mode, 4));
            reduced.setParameter(StereoReverbSimplified::Setup, menuItem(setup, 10));
            std::vector<float> inner;
            for (std::int64_t i = 0; i < StereoReverb::NumParameters; ++i)
                inner.push_back(reduced.getReverb().getParameter(i));
            EXPECT_EQ(reduced.getReverb().getParameter(StereoReverb::Time), 0.42f) << mode << " " << setup;
            EXPECT_TRUE(voicings.insert(inner).second) << "mode " << mode << ", setup " << setup << " repeats another";
        }
    // The modes differ in their space; Abstract has none, only the tail.
    reduced.setParameter(StereoReverbSimplified::Setup, 0.0f);
    // Positions in the space menu, turned into normalised values by menuItem() below.
    const float spaces[4] = {6, 10, 3, 0}; // Hall, Stadium, Room, Off
    for (int mode = 0; mode < 4; ++mode)
    {
        reduced.setParameter(StereoReverbSimplified::Mode, menuItem(mode, 4));
        EXPECT_FLOAT_EQ(reduced.getReverb().getParameter(StereoReverb::ErType),
                        menuItem(static_cast<int>(spaces[mode]), StereoReverb::numSpaces))
            << mode;
    }
}

TEST(StereoReverbSimplified, TheDrumsSetupHearsMoreReflectionsThanTheSynthSetup)
{
    std::vector<float> balance;
    // Index 0 is the synth setup and index 1 the drums. Each is read from a reverb of its own, so
    // neither depends on the other.
    for (const int setup : {0, 1})
    {
        StereoReverbSimplified reduced(nullptr, nullptr);
        reduced.setParameter(StereoReverbSimplified::Setup, menuItem(setup, 10));
        balance.push_back(reduced.getReverb().getParameter(StereoReverb::ErTailMix));
    }
    // Lower means more reflections, as a balance of 0 is reflections only.
    EXPECT_LT(balance[1], balance[0]) << "percussion gets a room's reflections, sustained sounds its tail";
}
