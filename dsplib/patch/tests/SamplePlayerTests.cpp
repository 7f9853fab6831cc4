// The playback cursor of sample-playing DSPs: start, pitch, loops and references.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/samples/SamplePlayer.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Testing;

namespace {

// Gives each test a loaded stereo wave of four frames, with a reference count of 1 held by the
// fixture. Tests change the sample's public fields to set up loops and refusals.
class SamplePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Eight interleaved values make four stereo frames. Dividing by 32768 turns the first pair
        // into 0.5 and -0.25, so swapped channels would show; the other frames are silent.
        files.add("/s/stereo.wav", wav16({16384, -8192, 0, 0, 0, 0, 0, 0}, 44100, 2));
        sample = static_cast<Sample*>(content::load(&manager, "/s/stereo.wav", true, false));
        ASSERT_NE(sample, nullptr);
    }

    void TearDown() override { sample->release(); }

    MemoryFileSystem files;
    Q7ContentManager manager;
    Sample* sample = nullptr;
};

} // namespace

TEST_F(SamplePlayerTest, StartingHoldsTheFirstFrame)
{
    SamplePlayer player;
    // Must be set before start, which takes the reference that stop later gives back.
    player.ownsSample = true;
    TestSupport::AllocationCounter allocations;
    ASSERT_TRUE(player.start(sample, 0.0f, 1.0f / 44100.0f));
    EXPECT_EQ(allocations.allocations(), 0u);
    EXPECT_EQ(player.current0, 0.5f);
    EXPECT_EQ(player.next0, 0.5f);
    EXPECT_EQ(player.current1, -0.25f);
    // The cursor starts one frame before the sample with both neighbours set to frame 0, so the
    // first step at normal speed lands exactly on that frame.
    EXPECT_EQ(player.position, -1);
    EXPECT_EQ(player.end, 4);
    EXPECT_FLOAT_EQ(player.invEnd, 0.25f);
    // The step is the wave's rate times the output sample period times 2^(semitones/12), here
    // 44100 x 1/44100 x 1.
    EXPECT_FLOAT_EQ(player.increment, 1.0f);
    EXPECT_EQ(sample->getRefCount(), 2) << "an owning player holds a reference";
    player.stop();
    EXPECT_EQ(sample->getRefCount(), 1);
    EXPECT_EQ(player.sample, nullptr);
}

TEST_F(SamplePlayerTest, TwelveSemitonesDoubleTheIncrement)
{
    SamplePlayer player;
    player.rateFactor = 0.5f;
    ASSERT_TRUE(player.start(sample, 0.0f, 1.0f / 44100.0f));
    const float base = player.increment;
    player.setPitch(12.0f, 1.0f / 44100.0f);
    EXPECT_NEAR(player.increment, 2.0f * base, 1e-5f);
    // Twelve semitones double the increment and the factor of 0.5 halves it again, which brings
    // the scaled value back to base.
    EXPECT_NEAR(player.scaledIncrement, base, 1e-5f) << "scaled by the owner's factor";
}

TEST_F(SamplePlayerTest, ARefusedStartHoldsNoReference)
{
    SamplePlayer player;
    player.ownsSample = true;
    player.current0 = 0.75f;
    for (const std::int8_t depth : {std::int8_t{8}, std::int8_t{24}})
    {
        sample->bitDepth = depth;
        EXPECT_FALSE(player.start(sample, 0.0f, 1.0f)) << int{depth};
        EXPECT_EQ(sample->getRefCount(), 1) << int{depth};
        EXPECT_EQ(player.current0, 0.75f) << "held values unchanged";
    }
    sample->bitDepth = 16;
    EXPECT_FALSE(player.start(nullptr, 0.0f, 1.0f));
    // Depth and channel count are made valid so that the lack of frames is the only reason left to
    // refuse.
    Sample empty("empty");
    empty.bitDepth = 16;
    empty.channels = 1;
    EXPECT_FALSE(player.start(&empty, 0.0f, 1.0f)) << "a sample without frames";
    player.stop();
    // The player is marked as owning, so a stop that released regardless would take the fixture's
    // own reference and leave TearDown with a sample already gone.
    EXPECT_EQ(sample->getRefCount(), 1) << "a stop after refused starts releases nothing";
}

TEST_F(SamplePlayerTest, LoopingWrapsByTheLoopOrStopsInPlace)
{
    SamplePlayer player;
    ASSERT_TRUE(player.start(sample, 0.0f, 1.0f));
    player.setLooping(true);
    EXPECT_EQ(player.loopLength, 4) << "without a loop the whole sample loops";
    // The position is set by hand to test the wrap alone: 5 is past the end of 4, and 5 - 4 = 1.
    // Without looping, the same position must silence the player and zero its step.
    player.position = 5;
    EXPECT_TRUE(player.advanceLoop());
    EXPECT_EQ(player.position, 1);

    player.setLooping(false);
    player.position = 5;
    EXPECT_FALSE(player.advanceLoop());
    EXPECT_EQ(player.position, 0);
    EXPECT_EQ(player.level, 0.0f);
    EXPECT_EQ(player.scaledIncrement, 0.0f);
    EXPECT_EQ(player.current0, 0.0f);

    sample->loopEnd = 3;
    sample->loopLength = 2;
    ASSERT_TRUE(player.start(sample, 0.0f, 1.0f));
    // The end is exclusive, so this loop covers frames 1 and 2, and a cursor at 3 goes back to 1.
    EXPECT_EQ(player.end, 3) << "a sample's loop ends the play range";
    EXPECT_EQ(player.loopLength, 2);
}

TEST(SamplePlayerFrames, FramesFollowTheCursorBetweenNeighboursAndEndOrLoop)
{
    MemoryFileSystem files;
    Q7ContentManager manager;
    // Mono frames 0, 0.25, 0.5, 0.75 at 44.1 kHz.
    files.add("/s/ramp.wav", wav16({0, 8192, 16384, 24576}));
    auto* ramp = static_cast<Sample*>(content::load(&manager, "/s/ramp.wav", true, false));
    ASSERT_NE(ramp, nullptr);

    struct Case
    {
        float semitones;
        bool looping;
        std::vector<float> frames; // left outputs; 0 where the player has stopped
        std::vector<bool> answers;
        const char* why;
    };
    // Every case starts from position -1. Half speed visits -0.5, 0, 0.5, 1 and so on, so its
    // first two outputs are both frame 0, and 0.5 gives 0.125. Double speed visits 1, 3, then 5,
    // which wraps by 4 to 1.
    const Case cases[] = {
        {0.0f,
         false,
         {0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.0f},
         {true, true, true, true, false, false},
         "one frame a sample, then the end of a sample without loop stops it for good"},
        {-12.0f,
         false,
         {0.0f, 0.0f, 0.125f, 0.25f, 0.375f, 0.5f},
         {true, true, true, true, true, true},
         "half speed reads half-way between neighbours"},
        {0.0f,
         true,
         {0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f},
         {true, true, true, true, true, true},
         "the whole sample loops when it has no loop of its own"},
        {12.0f,
         true,
         {0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f},
         {true, true, true, true, true, true},
         "double speed steps two frames and wraps by the loop"},
    };
    for (const Case& c : cases)
    {
        SamplePlayer player;
        ASSERT_TRUE(player.start(ramp, c.semitones, 1.0f / 44100.0f));
        player.setLooping(c.looping);
        // Counting begins after start, so it covers the frame loop alone. The streamed messages
        // are built only when a check fails and add nothing to a passing run.
        TestSupport::AllocationCounter allocations;
        for (std::size_t i = 0; i < c.frames.size(); ++i)
        {
            // Preset to a value that no case expects, so a stopped player that left its outputs
            // unwritten would fail the check for 0.
            float left = -1.0f;
            float right = -1.0f;
            EXPECT_EQ(player.nextFrame(left, right), c.answers[i]) << c.why << ", frame " << i;
            EXPECT_NEAR(left, c.frames[i], 1e-6f) << c.why << ", frame " << i;
            EXPECT_EQ(right, left) << "a one-channel sample feeds both outputs";
        }
        EXPECT_EQ(allocations.allocations(), 0u);
    }
    // The players live inside the loop body, so none of them still points at the sample here.
    ramp->release();
}

TEST_F(SamplePlayerTest, StereoFramesKeepTheirChannelsAndADamagedLoopPlaysOnce)
{
    SamplePlayer player;
    ASSERT_TRUE(player.start(sample, 0.0f, 1.0f / 44100.0f));
    float left = 0.0f;
    float right = 0.0f;
    ASSERT_TRUE(player.nextFrame(left, right));
    EXPECT_EQ(left, 0.5f);
    EXPECT_EQ(right, -0.25f);
    ASSERT_TRUE(player.nextFrame(left, right));
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);

    // A loop longer than its own end would step before the first frame.
    sample->loopEnd = 2;
    // Wrapping from 2 by a length of 7 would put the cursor at -5.
    sample->loopLength = 7;
    ASSERT_TRUE(player.start(sample, 0.0f, 1.0f / 44100.0f));
    int frames = 0;
    // The limit of 100 turns a player that never stops into a failed check instead of a hang.
    // Positions 0 and 1 play, and reaching 2 ends it.
    while (player.nextFrame(left, right) && frames < 100)
        ++frames;
    EXPECT_EQ(frames, 2) << "played up to its end, then stopped";
    EXPECT_EQ(player.level, 0.0f);
}
