/*
 * Drives a reverb offline, block by block, and checks its room model, its parameters and states,
 * its decay and the timing of its changes. Most tests make a started reverb, set parameters, call
 * controlBlockTick before renderReplacing for each block, and then read the voice or compare the
 * recorded output with a second run. The noise is computed from block or frame numbers, so two
 * runs get the same input and their outputs can be compared exactly. The fixture also gives the
 * hub a main timer that moves only when a test ticks it.
 */
#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "modules/reverbs/ReverbCreators.h"
#include "modules/reverbs/RoomModel.h"
#include "modules/reverbs/ZntOrbitVerb.h"
#include "framework/timer/MainTimer.h"
#include "platform/TimerDriver.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using Znt::RoomModel;
using Znt::ZntOrbitVerb;

namespace {

class MatrixReverbTest : public KindTests::KindsFixture
{
protected:
    void SetUp() override
    {
        KindsFixture::SetUp();
        Znt::registerReverbCreators(*Znt::PluginFactory::getInstance());
        // A main timer that runs only when the test ticks it: the UI thread's work.
        Tamber::LocalEvents::InstanceServices services;
        services.mainTimer = &timer;
        hub.setInstanceServices(services);
    }

    void TearDown() override
    {
        KindsFixture::TearDown();
        // The hub was given the address of this fixture's timer, so it gets empty services before
        // the fixture and the timer are destroyed. The base tear-down runs first, while the timer
        // is still there to be used.
        hub.setInstanceServices({});
    }

    /** Ticks of the main timer, 100 ms each: what a UI thread does while the audio thread renders. */
    void tick(int count)
    {
        // The cast relies on the driver that the timer member is built with below; with another
        // driver type it would be undefined behaviour.
        for (int i = 0; i < count; ++i)
            static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick();
    }

    /** One block of fixed noise (the same for the same block number) through the reverb, appended to out. */
    static void renderNoise(ZntOrbitVerb& reverb, int block, int frames, std::vector<float>& out)
    {
        KindTests::Stereo io(frames);
        // The seed depends on the block number alone, so two reverbs given the same block numbers
        // hear the same input, whatever was played in between. Unsigned arithmetic wraps modulo
        // 2^32, which the generator relies on. With another block size the same stretch of time
        // gets other samples; fillNoise serves for comparing sizes.
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(block) * 7919u;
        for (int i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24
            // gives 0 up to just below 1, and the subtraction centres that on zero. A seed of
            // 2^31, for instance, becomes 2^23 / 2^24 - 0.5 = 0.
            const float v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            io.left[static_cast<std::size_t>(i)] = v;
            io.right[static_cast<std::size_t>(i)] = -0.5f * v;
        }
        reverb.controlBlockTick();
        reverb.renderReplacing(io.channels(), io.channels(), 0, frames);
        // The whole left block goes in before the whole right one, so the order of the samples
        // depends on the block size. Outputs recorded this way can be compared only between runs
        // with equal blocks.
        out.insert(out.end(), io.left.begin(), io.left.end());
        out.insert(out.end(), io.right.begin(), io.right.end());
    }

    /** Frames first .. first + size - 1 of fixed noise: the same at a frame whatever the blocks. */
    static void fillNoise(KindTests::Stereo& io, int first)
    {
        for (std::size_t i = 0; i < io.left.size(); ++i)
        {
            // A hash of the absolute frame number replaces a running generator, so no state passes
            // from block to block. Frame 69 is index 5 of a 32-frame block that starts at 64 and
            // index 0 of a 3-frame block that starts at 69; both hash 70. The added 1 keeps frame
            // 0 from hashing zero, which these steps would leave at zero.
            std::uint32_t x = (static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(i) + 1u) * 2654435761u;
            x = (x ^ (x >> 15)) * 2246822519u;
            const float v = static_cast<float>((x ^ (x >> 13)) >> 8) / 16777216.0f - 0.5f;
            io.left[i] = v;
            io.right[i] = -0.5f * v;
        }
    }

    /** Clears the voice, plays an impulse and answers what comes out over blocks of 32 frames. */
    static std::vector<float> impulseResponse(ZntOrbitVerb& reverb, int blocks)
    {
        // The reset makes the response independent of what the reverb has played before, so two
        // reverbs with different pasts can be compared. The voice must be active here, since
        // voiceOf answers null without one and the result isn't checked.
        voiceOf(reverb)->reset();
        std::vector<float> out;
        KindTests::Stereo io(32);
        for (int b = 0; b < blocks; ++b)
        {
            std::fill(io.left.begin(), io.left.end(), 0.0f);
            std::fill(io.right.begin(), io.right.end(), 0.0f);
            if (b == 0)
                io.left[0] = io.right[0] = 1.0f;
            reverb.controlBlockTick();
            reverb.renderReplacing(io.channels(), io.channels(), 0, 32);
            out.insert(out.end(), io.left.begin(), io.left.end());
            out.insert(out.end(), io.right.begin(), io.right.end());
        }
        return out;
    }

    static float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
    {
        // Outputs of different lengths count as hugely different, so a run that produced too few
        // samples can't pass as equal just because the common part agrees.
        float largest = a.size() == b.size() ? 0.0f : 1e30f;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            largest = std::max(largest, std::fabs(a[i] - b[i]));
        return largest;
    }

    /** A started reverb at the global level, its voice playing and its room computed. */
    Znt::Testing::Owned<ZntOrbitVerb> makeReverb() { return make<ZntOrbitVerb>("Reverb", 1); }

    static ZntOrbitVerb::Voice* voiceOf(ZntOrbitVerb& module)
    {
        Znt::ZntPlugin::Reader manager(&module);
        // Tests that go on to use the voice for several checks assert on this null first, so that
        // a missing voice ends the test with a failure and not with a crash.
        return manager && manager->getNumActiveVoices() > 0
                   ? static_cast<ZntOrbitVerb::Voice*>(manager->getActiveVoice(0))
                   : nullptr;
    }

    static void checkFinite(const RoomModel::Lines& lines)
    {
        EXPECT_TRUE(std::isfinite(lines.directGain) && std::isfinite(lines.preDelayGap));
        std::set<std::int32_t> sectors;
        for (int k = 0; k < RoomModel::numLines; ++k)
        {
            const auto i = static_cast<std::size_t>(k);
            EXPECT_TRUE(std::isfinite(lines.length[i]) && lines.length[i] >= 1.0f && lines.length[i] < 131072.0f) << k;
            EXPECT_TRUE(std::isfinite(lines.amplitude[i])) << k;
            EXPECT_GE(lines.spacing[i], 0.0f) << k;
            EXPECT_GE(lines.imageDelay[i], 1.0f) << k;
            EXPECT_TRUE(lines.reflections[i] >= 0 && lines.reflections[i] <= RoomModel::maxReflections) << k;
            sectors.insert(lines.sector[i]);
        }
        EXPECT_EQ(sectors.size(), 16u) << "every sector is given to exactly one line";
        // Sixteen distinct integers with 0 the smallest and 15 the largest can only be 0 to 15, so
        // these three checks together prove that the sectors are a permutation. The set drops
        // duplicates: two lines sharing a sector would leave its size at 15 or less.
        EXPECT_EQ(*sectors.begin(), 0);
        EXPECT_EQ(*sectors.rbegin(), 15);
    }

    Tamber::MainTimer timer{0, std::make_unique<Platform::ManualTimerDriver>()};
};

} // namespace

TEST_F(MatrixReverbTest, ItHasItsTwentyFiveParametersAndNineRoomPresets)
{
    auto reverb = makeReverb();
    ASSERT_EQ(reverb->getNumParameters(), 25);
    EXPECT_EQ(reverb->getParameterName(ZntOrbitVerb::RoomSize), "Room Size");
    EXPECT_EQ(reverb->getParameterName(ZntOrbitVerb::WetLevel), "Wet Level");
    EXPECT_FLOAT_EQ(reverb->getParameterDefaultValue(ZntOrbitVerb::SourceLeftRight), 0.5391f);
    EXPECT_TRUE(reverb->isParameterBipolar(ZntOrbitVerb::MicDownUp));
    EXPECT_FALSE(reverb->isParameterBipolar(ZntOrbitVerb::RoomLength));
    EXPECT_EQ(reverb->getPluginInfo().flags, 0x1016u);

    const char* names[] = {"Default",     "Small Room",   "Small Stage", "Bright Hall", "Dark Hall",
                           "Medium Hall", "Medium Plate", "Large Plate", "Silo"};
    ASSERT_EQ(reverb->getNumPresetParameters(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(reverb->getPresetParametersName(i), names[i]);
    EXPECT_TRUE(reverb->getPresetParametersJson(9).empty()) << "an index a script made up is refused";
    EXPECT_TRUE(reverb->getPresetParametersJson(-1).empty());

    // Set before the preset is applied, to show what a preset leaves alone. Dry/Wet at 0.25 gives
    // a dry level of 1 - 0.25 = 0.75 and a wet level of 0.25, and both must still be there
    // afterwards, as must the decay of 0.8.
    reverb->setParameter(ZntOrbitVerb::DecayTime, 0.8f);
    reverb->setParameter(Znt::ZntEffect::DryWet, 0.25f);
    reverb->setPresetParameters(3);
    EXPECT_EQ(reverb->getProgramName(), "Bright Hall");
    EXPECT_FLOAT_EQ(reverb->getParameter(ZntOrbitVerb::PreDelay), 0.63999999f);
    EXPECT_FLOAT_EQ(reverb->getParameter(ZntOrbitVerb::Color), 0.64999998f);
    EXPECT_FLOAT_EQ(reverb->getParameter(ZntOrbitVerb::RoomHeight), 0.81999999f);
    EXPECT_FLOAT_EQ(reverb->getParameter(ZntOrbitVerb::DecayTime), 0.8f) << "entries 0 to 8 are kept";
    EXPECT_FLOAT_EQ(reverb->getParameter(ZntOrbitVerb::DryLevel), 0.75f) << "the levels only follow Dry/Wet";
    EXPECT_FLOAT_EQ(reverb->getParameter(ZntOrbitVerb::WetLevel), 0.25f);
    // An index past the nine presets must leave the program name of the last valid one in place.
    reverb->setPresetParameters(42);
    EXPECT_EQ(reverb->getProgramName(), "Bright Hall") << "nothing applied for an unknown preset";
}

TEST_F(MatrixReverbTest, PlacementsThatGiveFewDistinctDistancesStillGiveFiniteLines)
{
    struct Case
    {
        RoomModel::Geometry geometry;
        const char* why;
    };
    // Each placement removes some of the variety that ranking reflections by distance depends on:
    // equal sides and a corner make many image distances coincide, a shared position makes the
    // direct distance zero, and a room without extent makes all the distances tiny. A division by
    // a distance or by a difference of distances would show up here as an infinity or a NaN.
    RoomModel::Geometry corner;
    corner.length = corner.width = corner.height = 0.5f;                                      // a cube
    corner.micLeftRight = 0.0f, corner.micFrontBack = 1.0f, corner.micDownUp = 0.0f;          // a corner
    corner.sourceLeftRight = 0.0f, corner.sourceFrontBack = 1.0f, corner.sourceDownUp = 0.6f; // the same vertical edge
    RoomModel::Geometry same = corner;
    same.sourceDownUp = 0.0f; // the source at the microphone
    RoomModel::Geometry tiny;
    tiny.roomSize = tiny.length = tiny.width = tiny.height = 0.0f; // one sample in every direction
    RoomModel::Geometry centred;
    centred.micLeftRight = centred.sourceLeftRight = 0.5f;
    centred.micFrontBack = centred.sourceFrontBack = 0.5f;
    centred.micDownUp = centred.sourceDownUp = 0.5f;
    const Case cases[] = {
        {RoomModel::Geometry{}, "the default room"},
        {corner, "a microphone in a cube's corner, the source on the same edge: distances repeat"},
        {same, "source and microphone in one place: no ratio of zero distances"},
        {tiny, "a room of one sample: every line is lengthened"},
        {centred, "both in the middle of the room: maximal symmetry"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        RoomModel::Lines lines;
        RoomModel::Images images;
        RoomModel::compute(c.geometry, lines, &images);
        checkFinite(lines);
        EXPECT_LE(lines.directGain, 3.0f);
        // The ranking holds image numbers that serve as indices, so a single value outside the
        // range is enough to stop the case.
        for (std::int32_t n : images.ranking)
            ASSERT_TRUE(n >= 0 && n < RoomModel::numImages);
        RoomModel::Lines again;
        // This time without asking for the images, so the comparison also shows that collecting
        // them leaves the line lengths alone. Other tests lean on this repeatability when they
        // compare a voice's room with one computed afresh.
        RoomModel::compute(c.geometry, again);
        EXPECT_EQ(again.length, lines.length) << "the same room gives bit-identical lines";
    }
}

TEST_F(MatrixReverbTest, SectorsStayWithinTheCircleAndDirectSoundIsTheRatioOfTheFirstDistances)
{
    // The angle lies so little below zero that adding a full turn in float rounds to exactly a
    // full turn, which divided into sixteen parts would give 16, one past the last sector. The
    // next two checks fix the direction of counting: angle zero is sector 0 and a quarter turn is
    // sector 16 / 4 = 4.
    EXPECT_EQ(RoomModel::sectorOf(-1e-30f, 1.0f), 15) << "just below a full turn is the last sector, not a 17th";
    EXPECT_EQ(RoomModel::sectorOf(0.0f, 1.0f), 0);
    EXPECT_EQ(RoomModel::sectorOf(1.0f, 0.0f), 4);

    RoomModel::Geometry g;
    g.roomSize = 1.0f;
    RoomModel::Lines lines;
    RoomModel::Images images;
    RoomModel::compute(g, lines, &images);
    // The expected sides in samples run from 1 at a value of 0 to 6000 at a value of 1, with the
    // room size at its maximum. The width of 0.47 gives 0.47 * 5999 + 1 = 2820.53 samples and the
    // height of 0.37 gives 2220.63.
    const float L = 6000.0f, W = 0.47f * 5999.0f + 1.0f, H = 0.37f * 5999.0f + 1.0f;
    const float dx = (g.micLeftRight - g.sourceLeftRight) * L, dy = (g.sourceFrontBack - g.micFrontBack) * W,
                dz = (g.micDownUp - g.sourceDownUp) * H;
    const float d0 = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The pre-delay gap is the extra path of the first reflection over the direct sound, so adding
    // it to the straight distance gives the distance of the nearest image.
    const float d1 = d0 + lines.preDelayGap;
    // Level falls with the square of distance, and the direct sound is given relative to the first
    // reflection, with a cap at 3. A reflection 1.5 times as far gives 2.25; one twice as far
    // would give 4 and is held at 3.
    EXPECT_NEAR(lines.directGain, std::min(3.0f, (d1 / d0) * (d1 / d0)), 1e-3f);
    EXPECT_GT(lines.preDelayGap, 0.0f);
    // Without the cap the product is 1, because the ratio and its inverse cancel. With the cap it
    // drops below: at twice the distance it is 3 * 0.25 = 0.75. The sign is left out, since an
    // amplitude may be negative.
    EXPECT_NEAR(std::fabs(lines.amplitude[0]), lines.directGain * (d0 / d1) * (d0 / d1), 1e-4f)
        << "the first reflection's level relative to the direct sound";
    EXPECT_LT(std::fabs(lines.length[0] - W), 50.0f) << "line 0 is always adjusted, by less than 50 samples";
}

TEST_F(MatrixReverbTest, AnImpulseDecaysLikeThePresetsRoom)
{
    auto reverb = makeReverb();
    reverb->setPresetParameters(0);
    reverb->restartRoom();
    // Fully wet makes the dry level zero, so the impulse itself doesn't reach the measured energy.
    // It would otherwise hold much of the total and shift the points at -5 and -25 dB.
    reverb->setParameter(Znt::ZntEffect::DryWet, 1.0f); // wet only
    const int block = 32;
    KindTests::Stereo io(block);
    std::vector<double> energy;
    // A line whose length changes writes silence for its old length first: the first
    // room replaces lengths of 131071 samples, so the impulse comes after that.
    const int start = 131072 / block + 200;
    for (int b = 0; b < start + 44100 * 3 / block; ++b)
    {
        std::fill(io.left.begin(), io.left.end(), 0.0f);
        std::fill(io.right.begin(), io.right.end(), 0.0f);
        if (b == start)
            io.left[0] = io.right[0] = 1.0f;
        reverb->controlBlockTick();
        reverb->renderReplacing(io.channels(), io.channels(), 0, block);
        double e = 0;
        for (int i = 0; i < block; ++i)
            e += double(io.left[static_cast<std::size_t>(i)]) * io.left[static_cast<std::size_t>(i)];
        if (b >= start)
            energy.push_back(e);
    }
    // Backward-integrated energy (Schroeder): the slope between -5 and -25 dB gives the decay time.
    std::vector<double> remaining(energy.size());
    double sum = 0;
    // Summing from the end gives, at each block, the energy still to come, a curve that can only
    // fall with time however uneven the single blocks are. The first entry equals the full sum,
    // which is therefore the 0 dB reference.
    for (std::size_t i = energy.size(); i-- > 0;)
        remaining[i] = sum += energy[i];
    ASSERT_GT(sum, 0.0);
    auto timeAt = [&](double db) {
        for (std::size_t i = 0; i < remaining.size(); ++i)
            if (10 * std::log10(remaining[i] / sum) <= db)
                return static_cast<double>(i * block) / 44100.0;
        // A level that isn't reached within the recording answers an absurdly late time, so a tail
        // that hardly decays fails the upper bound below.
        return 1e9;
    };
    // The stretch from -5 to -25 dB spans 20 dB, a third of the 60 dB that define the decay time,
    // hence the factor 3. Starting at -5 leaves out the early reflections' irregular onset, and
    // stopping at -25 stays clear of the end of the recording, where the sum runs out.
    const double t60 = 3.0 * (timeAt(-25.0) - timeAt(-5.0));
    // The loop loses (1 - g) per pass of the mean line length: T60 = 3 × mean length / (fs × -log10 g)
    // with g the loop gain and the damping's loss at the lines' lengths.
    auto* voice = voiceOf(*reverb);
    ASSERT_NE(voice, nullptr);
    double meanLength = 0;
    for (int k = 0; k < RoomModel::numLines; ++k)
        meanLength += voice->getLine(k).getDelay() / RoomModel::numLines;
    // The fourth root of 0.5 is about 0.841, a loss of 0.0753 in log10 per pass. With a mean
    // length of 2000 samples the formula gives 3 * 2000 / (44100 * 0.0753), about 1.8 seconds. The
    // bounds are wide because damping shortens the real tail by an amount this estimate leaves
    // out.
    const double gain = std::sqrt(std::sqrt(0.5)); // "Decay Time" 0.5, the matrix orthogonal
    const double expected = 3.0 * meanLength / (44100.0 * -std::log10(gain));
    EXPECT_GT(t60, 0.3 * expected) << "t60 " << t60 << " s, lossless bound " << expected << " s";
    EXPECT_LT(t60, 1.2 * expected) << "damping only shortens the tail";
    EXPECT_GT(t60, 0.2) << "a room, not a slap";
}

TEST_F(MatrixReverbTest, AResetLeavesNoTail)
{
    // Whatever a reset leaves in a line, a tap's filter, the pre-delay or the shelves rings
    // on under the silence that follows: after it the reverb plays as a fresh one, to the bit.
    struct Case
    {
        void (*reset)(ZntOrbitVerb& reverb);
        const char* why;
    };
    const Case cases[] = {
        {[](ZntOrbitVerb& reverb) {
             reverb.suspend();
             reverb.resume();
         },
         "a host reset: suspend and resume"},
        {[](ZntOrbitVerb& reverb) { reverb.resetAllVoices(); }, "the engine's clear after a bad block"},
    };
    constexpr int block = 32;
    const auto play = [](ZntOrbitVerb& reverb, bool noise, int b, std::vector<float>& out) {
        if (noise)
            return renderNoise(reverb, b, block, out);
        KindTests::Stereo io(block);
        reverb.controlBlockTick();
        reverb.renderReplacing(io.channels(), io.channels(), 0, block);
        out.insert(out.end(), io.left.begin(), io.left.end());
        out.insert(out.end(), io.right.begin(), io.right.end());
    };
    const auto rms = [](const float* from, const float* to) {
        double sum = 0.0;
        for (const float* x = from; x != to; ++x)
            sum += double(*x) * *x;
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    for (const Case& c : cases)
        for (const bool noiseAfter : {false, true})
        {
            SCOPED_TRACE(std::string(c.why) + (noiseAfter ? ", noise after" : ", silence after"));
            auto reverb = make<ZntOrbitVerb>("Played", 1);
            // Two seconds of noise: the tail rings at its running level.
            std::vector<float> running;
            const int blocks = 2 * 44100 / block;
            for (int b = 0; b < blocks; ++b)
                renderNoise(*reverb, b, block, running);
            // Only the second half counts, when the reverb has had a second to build up, so that
            // the level stands for the steady sound and not for its onset. It is used only for the
            // decibel figures in the failure message.
            const double runningLevel = rms(running.data() + running.size() / 2, running.data() + running.size());
            c.reset(*reverb);
            auto fresh = make<ZntOrbitVerb>("Fresh", 1);
            std::vector<float> after, ofFresh;
            for (int b = 0; b < blocks; ++b)
            {
                // Block numbers continue from where the first run stopped, and both reverbs get
                // the same ones. With noise this also shows that the reset reverb reacts to new
                // input like the fresh one, which silence alone could not.
                play(*reverb, noiseAfter, blocks + b, after);
                play(*fresh, noiseAfter, blocks + b, ofFresh);
            }
            std::vector<float> residue(after.size());
            std::size_t apart = 0;
            for (std::size_t i = 0; i < after.size(); ++i)
            {
                residue[i] = after[i] - ofFresh[i];
                // Bit patterns are stricter than ==, which takes 0.0 and -0.0 for equal and so
                // would miss a leftover that shows only in the sign of a zero.
                apart += std::bit_cast<std::uint32_t>(after[i]) != std::bit_cast<std::uint32_t>(ofFresh[i]) ? 1 : 0;
            }
            float peak = 0.0f;
            for (float x : residue)
                peak = std::max(peak, std::fabs(x));
            EXPECT_EQ(apart, 0u) << "a residue of RMS "
                                 << 20.0 *
                                        std::log10(rms(residue.data(), residue.data() + residue.size()) / runningLevel)
                                 << " dB and peak " << 20.0 * std::log10(peak / runningLevel)
                                 << " dB re the running RMS";
        }
}

TEST_F(MatrixReverbTest, RoomParametersAutomatedOnTheAudioThreadNeitherLockNorAllocate)
{
    auto reverb = makeReverb();
    auto modulator = make<KindTests::ValueModulator>("Mod");
    modulator->addModulationLink(reverb.get(), ZntOrbitVerb::HfDamping, 0);
    KindTests::Stereo io(32, 0.1f);
    // Counting starts after the reverb, the modulator, the link and the buffer exist, so their
    // allocations are left out and only the rendering loops are measured.
    TestSupport::AllocationCounter counter;
    // Ten seconds: room automation on every block, loop parameters and modulation moving.
    for (int b = 0; b < 10 * 44100 / 32; ++b)
    {
        // The value differs from that of the block before, so the wait of 100 ms, about 138 blocks
        // of 32 frames, starts anew each time and doesn't run out while the loop lasts.
        reverb->setParameter(ZntOrbitVerb::SourceLeftRight, 0.01f * static_cast<float>(b % 64));
        reverb->setParameter(ZntOrbitVerb::RoomSize, 0.5f + 0.005f * static_cast<float>(b % 64));
        reverb->setParameter(ZntOrbitVerb::DecayTime, 0.3f + 0.001f * static_cast<float>(b % 100));
        modulator->setParameter(7, 0.001f * static_cast<float>(b % 1000));
        modulator->controlBlockTick();
        if (b % 1000 == 0)
            reverb->noteOn(0, 60, 100);
        reverb->controlBlockTick();
        reverb->renderReplacing(io.channels(), io.channels(), 0, 32);
    }
    // The last block is number 13780, and 13780 % 64 = 20, so the value must be 0.20. The
    // expression repeats the one in the loop, which makes an exact comparison of floats valid.
    EXPECT_EQ(reverb->getParameter(ZntOrbitVerb::SourceLeftRight),
              0.01f * static_cast<float>((10 * 44100 / 32 - 1) % 64));
    auto* voice = voiceOf(*reverb);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getAppliedRoomVersion(), 1u) << "changes on every block: the lines keep the first room";
    EXPECT_TRUE(voice->getRoomUpdater().isWaiting());

    // Once the automation rests, the room of its last values comes on the audio thread.
    for (int b = 0; b < 44100 / 32; ++b)
    {
        reverb->controlBlockTick();
        reverb->renderReplacing(io.channels(), io.channels(), 0, 32);
    }
    // Read before the expected room is computed below, so that the test's own work for the
    // comparison can't be counted.
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(voice->getAppliedRoomVersion(), 2u);
    RoomModel::Lines expected;
    RoomModel::compute(reverb->currentGeometry(), expected);
    EXPECT_EQ(voice->getRoom().length, expected.length);
}

TEST_F(MatrixReverbTest, ARoomChangeSoundsTheSameWhetherTheUiThreadRunsOrNot)
{
    // A render hundreds of times faster than real time leaves the UI thread no time
    // between blocks; a slow one gives it many ticks. Either way the change comes
    // 100 ms of audio later, within the block that holds that frame.
    const int frames = 32, blocks = 300, changeBlock = 10;
    std::vector<float> reference;
    for (const int ticksPerBlock : {0, 1, 8})
    {
        SCOPED_TRACE("main timer ticks per block: " + std::to_string(ticksPerBlock));
        auto reverb = makeReverb();
        // The change falls on frame 320, and at 44100 Hz the wait is 4410 frames, so the room is
        // due at frame 4730. Integer division by 32 gives block 147, which runs from frame 4704 to
        // 4735.
        const int due = (changeBlock * frames + static_cast<int>(0.1 * reverb->getSampleRate())) / frames;
        std::vector<float> out;
        int appliedAt = -1;
        std::uint32_t version = 0;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == changeBlock)
            {
                version = voiceOf(*reverb)->getAppliedRoomVersion();
                reverb->setParameter(ZntOrbitVerb::RoomWidth, 0.2f);
                reverb->setParameter(ZntOrbitVerb::SourceLeftRight, 0.3f);
            }
            renderNoise(*reverb, b, frames, out);
            if (b >= changeBlock && appliedAt < 0 && voiceOf(*reverb)->getAppliedRoomVersion() != version)
                appliedAt = b;
            // Ticking comes after the block, as a UI thread would get its turn between two blocks.
            // With 8 ticks of 100 ms each, the main timer runs far ahead of the audio; with none
            // it stands still. The first pass, without ticks, becomes the reference for the
            // others.
            tick(ticksPerBlock);
        }
        EXPECT_EQ(appliedAt, due) << "the room of the new values, 100 ms of audio after the change";
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(largestDifference(out, reference), 0.0f) << "the same sound at any speed";
    }
}

TEST_F(MatrixReverbTest, RoomAndDecayChangesLandAtTheirFramesWhateverTheBlockSize)
{
    // A room lands 100 ms of audio after its change and a decay's glide 50 ms after its
    // own, at those frames within whichever block holds them: blocks of any size play the
    // same frames. The changes come at frames where every size below starts a block.
    constexpr int roomChange = 1536, decayChange = 3072, total = 7680;
    for (const bool silent : {false, true})
    {
        SCOPED_TRACE(silent ? "silence: only the offset that keeps the lines out of denormals plays" : "noise");
        std::vector<float> reference;
        for (const int size : {3, 32, 64, 128, 512})
        {
            SCOPED_TRACE("blocks of " + std::to_string(size));
            auto reverb = makeReverb();
            reverb->setParameter(Znt::ZntEffect::DryWet, 0.5f); // the direct path too, whose level the room sets
            const int roomDue = roomChange + static_cast<int>(0.1 * reverb->getSampleRate());
            KindTests::Stereo io(size);
            std::vector<float> out;
            int landedIn = -1;
            std::uint32_t version = 0;
            for (int first = 0; first < total; first += size)
            {
                if (first == roomChange)
                {
                    version = voiceOf(*reverb)->getAppliedRoomVersion();
                    reverb->setParameter(ZntOrbitVerb::RoomWidth, 0.2f);
                    reverb->setParameter(ZntOrbitVerb::SourceLeftRight, 0.3f);
                }
                if (first == decayChange)
                    reverb->setParameter(ZntOrbitVerb::DecayTime, 0.9f);
                // Rendering works in place and has overwritten the buffer, so a fresh one is
                // needed for each silent block; otherwise the reverb would be fed its own output.
                if (silent)
                    io = KindTests::Stereo(size);
                else
                    fillNoise(io, first);
                reverb->controlBlockTick();
                reverb->renderReplacing(io.channels(), io.channels(), 0, size);
                // Left and right alternate frame by frame, which makes the recorded order the same
                // for every block size, as the comparison at the end requires.
                for (std::size_t i = 0; i < io.left.size(); ++i)
                    out.insert(out.end(), {io.left[i], io.right[i]});
                if (first >= roomChange && landedIn < 0 && voiceOf(*reverb)->getAppliedRoomVersion() != version)
                    landedIn = first;
            }
            // Rounds the due frame down to the start of its block: frame 5946 lies in the block
            // that starts at 5632 for blocks of 512, at 5920 for 32, and at 5946 itself for 3.
            EXPECT_EQ(landedIn, roomDue / size * size) << "in the block that holds frame " << roomDue;
            EXPECT_FALSE(voiceOf(*reverb)->inputGainsGlide());
            if (reference.empty())
                reference = out;
            else
                EXPECT_EQ(largestDifference(out, reference), 0.0f) << "the same frames in blocks of any size";
        }
    }
}

TEST_F(MatrixReverbTest, AStartOrAStateHandsItsRoomToTheFirstBlock)
{
    // The room of a start or of an applied state is computed on the thread that made them,
    // so that the voice's first block computes none; room values changed since, or a
    // restart asked for elsewhere, make the voice compute the room of the values it plays.
    struct Case
    {
        std::function<void(ZntOrbitVerb&)> before;
        // How many rooms the voice has to compute itself in its first block: 0 if it can take the
        // one prepared with the start or the state, 1 if that one no longer serves.
        std::uint32_t computed;
        const char* why;
    };
    const Case cases[] = {
        {[](ZntOrbitVerb&) {}, 0, "a start"},
        {[](ZntOrbitVerb& reverb) {
             // The value changes after the start, which alone would outdate the prepared room, as
             // the third case shows. The two cache calls that follow stand for the end of applying
             // a state and bring a room prepared for the new value.
             reverb.setParameter(ZntOrbitVerb::RoomLength, 0.6f);
             reverb.cachePresetParameters(0);
             reverb.cachePresetParameters(1);
         },
         0, "a state applied after the start"},
        {[](ZntOrbitVerb& reverb) { reverb.setParameter(ZntOrbitVerb::RoomWidth, 0.2f); }, 1,
         "a room value set after the start"},
        {[](ZntOrbitVerb& reverb) { reverb.restartRoom(); }, 1, "a restart asked for by another thread"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto reverb = makeReverb();
        c.before(*reverb);
        std::vector<float> out;
        renderNoise(*reverb, 0, 32, out);
        auto* voice = voiceOf(*reverb);
        ASSERT_NE(voice, nullptr);
        // The version is 1 in all four cases, since one room has been applied either way. Only the
        // count of computed rooms tells where it came from.
        EXPECT_EQ(voice->getAppliedRoomVersion(), 1u);
        EXPECT_EQ(voice->getComputedRooms(), c.computed);
        RoomModel::Lines expected;
        RoomModel::compute(reverb->currentGeometry(), expected);
        EXPECT_EQ(voice->getRoom().length, expected.length) << "the room of the values it plays";
        EXPECT_EQ(voice->getRoom().amplitude, expected.amplitude);
        EXPECT_EQ(voice->getRoom().directGain, expected.directGain);
    }
}

TEST_F(MatrixReverbTest, ADecayMovedLiveSoundsAsTheSameDecayLoaded)
{
    // The early reflections' input gains follow "Decay Time" too, whether it is moved
    // while the reverb plays or comes with a state.
    struct Case
    {
        float from, to;
        const char* why;
    };
    const Case cases[] = {
        {0.3f, 0.9f, "a longer tail"},
        {0.8f, 0.2f, "a shorter one"},
        {0.55f, 1.0f, "the longest"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto live = makeReverb();
        live->setParameter(ZntOrbitVerb::DecayTime, c.from);
        std::vector<float> played;
        // The voice must have played at the old decay first; a value set before the first block
        // would be taken over at once, and nothing would have to glide.
        for (int b = 0; b < 20; ++b)
            renderNoise(*live, b, 32, played);
        live->setParameter(ZntOrbitVerb::DecayTime, c.to);
        for (int b = 20; b < 20 + 44100 / 32 / 4; ++b) // a quarter of a second: the change has glided
            renderNoise(*live, b, 32, played);

        auto loaded = makeReverb();
        loaded->setParameter(ZntOrbitVerb::DecayTime, c.to);
        // As a layer finishes a state it has applied.
        loaded->cachePresetParameters(0);
        loaded->cachePresetParameters(1);
        // As long as the live one has played: the lines' restart on the first room is long over.
        std::vector<float> warmUp;
        for (int b = 0; b < 20 + 44100 / 32 / 4; ++b)
            renderNoise(*loaded, b, 32, warmUp);

        const int blocks = 44100 / 32 / 2;
        // The two have heard different noise histories, but impulseResponse clears both voices
        // first, so a difference could only come from gains or loop settings that the live change
        // left short of their target. Half a second is compared, and exactly.
        EXPECT_EQ(largestDifference(impulseResponse(*live, blocks), impulseResponse(*loaded, blocks)), 0.0f)
            << "from " << c.from << " to " << c.to;
    }
}

TEST_F(MatrixReverbTest, ALiveDecayChangeGlidesTheInputGainsToTheirValue)
{
    // The gains a load of "Decay Time" 0.9 gives, in the same room.
    auto loaded = makeReverb();
    loaded->setParameter(ZntOrbitVerb::DecayTime, 0.9f);
    loaded->cachePresetParameters(0);
    loaded->cachePresetParameters(1);
    std::vector<float> out;
    renderNoise(*loaded, 0, 32, out);
    // Flattens the tap gains of all the lines into one list in a fixed order, so that equal
    // indices in two lists mean the same tap.
    const auto gainsOf = [](const ZntOrbitVerb::Voice& voice) {
        std::vector<float> gains;
        for (int k = 0; k < RoomModel::numLines; ++k)
            for (const float gain : voice.getInputTapGains(k))
                gains.push_back(gain);
        return gains;
    };
    ASSERT_NE(voiceOf(*loaded), nullptr);
    const std::vector<float> to = gainsOf(*voiceOf(*loaded));

    auto reverb = makeReverb();
    reverb->setParameter(ZntOrbitVerb::DecayTime, 0.2f);
    renderNoise(*reverb, 0, 32, out);
    auto* voice = voiceOf(*reverb);
    ASSERT_NE(voice, nullptr);
    const std::vector<float> from = gainsOf(*voice);
    // The first block already plays the fourth root of the new decay, about 0.669 for 0.2, without
    // a glide. This makes the gains read above a settled starting point.
    EXPECT_EQ(voice->getInputDecay(), std::sqrt(std::sqrt(0.2f)));
    ASSERT_NE(from, to) << "the decay reaches the gains of lines past the first reflection";

    reverb->setParameter(ZntOrbitVerb::DecayTime, 0.9f);
    std::vector<float> previous = from;
    int steps = 0, frames = 0;
    // Blocks of 5 frames: the glide steps by the stream's frames, not by the blocks.
    for (int b = 1; frames < 44100 / 10 && gainsOf(*voice) != to; ++b)
    {
        renderNoise(*reverb, b, 5, out);
        frames += 5;
        const std::vector<float> now = gainsOf(*voice);
        for (std::size_t i = 0; i < now.size(); ++i)
        {
            const float jump = std::fabs(to[i] - from[i]);
            EXPECT_LE(std::fabs(to[i] - now[i]), std::fabs(to[i] - previous[i])) << "towards the new value only: " << i;
            // The limit is relative to each gain's own way to go: at most a tenth of it per 5
            // frames. A gain whose start and target are equal has a way of zero, so these two
            // checks require it to stay exactly where it is.
            EXPECT_LE(std::fabs(now[i] - previous[i]), 0.1f * jump) << "no jump: gain " << i << ", block " << b;
        }
        // Counts the blocks in which at least one gain moved. More than 20 of them show a gradual
        // change, where a switch in one go would count once.
        steps += now != previous ? 1 : 0;
        previous = now;
    }
    EXPECT_EQ(gainsOf(*voice), to) << "within 100 ms, exactly the gains a load gives";
    EXPECT_FALSE(voice->inputGainsGlide());
    EXPECT_EQ(voice->getInputDecay(), std::sqrt(std::sqrt(0.9f)));
    EXPECT_GT(steps, 20);
}

TEST_F(MatrixReverbTest, AStateLoadsBackToItselfWhateverItsParametersHold)
{
    // "Dry Level" and "Wet Level" follow "Dry/Wet" whenever it is set, so a state must
    // hold them as "Dry/Wet" gives them, or its second load rewrites them.
    struct Case
    {
        const char* parameters; // the "parameters" member, or empty for none
        const char* why;
    };
    const Case cases[] = {
        {"", "no \"parameters\": a new module's values"},
        {R"("parameters": [])", "an empty list: every value its default"},
        {R"("parameters": ["-", "-", "-", "-"])", "\"Dry/Wet\" at its default"},
        {R"("parameters": ["-", "-", "-", 0.25])", "\"Dry/Wet\" set"},
        {R"("parameters": ["-", "-", "-", 0.6, "-", 0.5, 0.5, 0.3, 1.0, 0.5, 0.5, 0.5, 0.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.0, 0.47, 0.37, 1.0, 0.1, 0.2])",
         "levels saved apart from \"Dry/Wet\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto reverb = makeReverb();
        // An empty string has its terminator as the first character; then neither the comma nor
        // the member is added, and the text stays valid JSON. The last case ends with levels of
        // 0.1 and 0.2 beside a Dry/Wet of 0.6, so after loading they must read 0.4 and 0.6.
        const std::string text = std::string(R"({"path": "@OVERB", "uid": "Reverb")") +
                                 (c.parameters[0] != 0 ? std::string(", ") + c.parameters : std::string()) + "}";
        picojson::value state;
        ASSERT_TRUE(picojson::parse(state, text).empty()) << text;
        reverb->setState(state);
        picojson::value saved;
        reverb->getState(saved);
        const float mix = reverb->getParameter(Znt::ZntEffect::DryWet);
        EXPECT_EQ(reverb->getParameter(ZntOrbitVerb::DryLevel), 1.0f - mix);
        EXPECT_EQ(reverb->getParameter(ZntOrbitVerb::WetLevel), mix);

        // Loading from a copy leaves the first saved state untouched as the reference for the
        // second, whatever setState does with its argument.
        picojson::value copy = saved;
        reverb->setState(copy);
        picojson::value again;
        reverb->getState(again);
        EXPECT_EQ(again.serialize(), saved.serialize());
    }
}

TEST_F(MatrixReverbTest, DiffusionAndColourShapeTheMatrixAsRotations)
{
    float in[16], out[16];
    // Distinct inputs make each output show its source: with a colour of 0.5, an output of 1 at
    // index 3 is half of the 2 held at index 1.
    for (int i = 0; i < 16; ++i)
        in[i] = static_cast<float>(i + 1);
    ZntOrbitVerb::Voice::mixMatrix(in, out, 0.0f, 0.5f);
    EXPECT_EQ(out[1], in[4]) << "without diffusion the matrix only permutes";
    EXPECT_EQ(out[3], 0.5f * in[1]) << "odd sources are scaled by the colour";
    EXPECT_EQ(out[6], 0.5f * in[3]);

    // With c = 1 the matrix is (1 / cos⁴θ) times an orthogonal one: energy scales by (1 + t²)^4.
    const float t = 0.7f;
    ZntOrbitVerb::Voice::mixMatrix(in, out, t, 1.0f);
    double e = 0, f = 0;
    for (int i = 0; i < 16; ++i)
    {
        e += double(in[i]) * in[i];
        f += double(out[i]) * out[i];
    }
    EXPECT_NEAR(f / e, std::pow(1.0 + t * t, 4.0), 1e-3);

    auto reverb = makeReverb();
    reverb->setParameter(ZntOrbitVerb::Diffusion, 1.0f);
    reverb->setParameter(ZntOrbitVerb::DecayTime, 0.5f);
    reverb->controlBlockTick();
    KindTests::Stereo io(32);
    reverb->renderReplacing(io.channels(), io.channels(), 0, 32);
    auto* voice = voiceOf(*reverb);
    ASSERT_NE(voice, nullptr);
    EXPECT_FLOAT_EQ(voice->getDiffusionTan(), 1.0f);
    // At a tangent of 1 the unscaled matrix raises energy by 2^4 = 16, so amplitude by 4. The
    // factor 0.25 takes that out again, leaving the fourth root of the decay as the true gain per
    // pass, 0.841 * 0.25 = 0.210 here.
    EXPECT_NEAR(voice->getLoopGain(), std::sqrt(std::sqrt(0.5f)) * 0.25f, 1e-6f);
    EXPECT_EQ(voice->getBassCoefficients()[0], 1.0f) << "Bass EQ 0.5 is the identity shelf";
}

TEST_F(MatrixReverbTest, TheMatrixOverFramesIsTheMatrixOfEachFrameToTheBit)
{
    constexpr int frames = 8;
    constexpr std::size_t stride = frames + 3;
    float lines[16][frames];
    for (int k = 0; k < 16; ++k)
        for (int n = 0; n < frames; ++n)
            lines[k][n] = std::sin(static_cast<float>(k * 7 + n * 3 + 1)) * static_cast<float>(n + 1);
    const float* rows[16];
    for (int k = 0; k < 16; ++k)
        rows[k] = lines[k];
    for (const auto& [t, c] :
         {std::pair{0.0f, 1.0f}, std::pair{0.7f, 1.0f}, std::pair{0.3f, 0.55f}, std::pair{1.0f, 0.02f}})
    {
        std::vector<float> out(stride * 16);
        ZntOrbitVerb::Voice::mixFrames(rows, out.data(), stride, frames, t, c);
        for (int n = 0; n < frames; ++n)
        {
            alignas(16) float in[16], expected[16];
            for (int k = 0; k < 16; ++k)
                in[k] = lines[k][n];
            ZntOrbitVerb::Voice::mixMatrix(in, expected, t, c);
            // Exact equality demands the same operations in the same order in both functions,
            // since float rounding depends on the order. A change to the arithmetic of one has to
            // be made in the other too.
            for (std::size_t k = 0; k < 16; ++k)
                ASSERT_EQ(out[k * stride + static_cast<std::size_t>(n)], expected[k])
                    << "t " << t << ", line " << k << ", frame " << n;
        }
    }
}
