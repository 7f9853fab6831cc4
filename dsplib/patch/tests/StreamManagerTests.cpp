// The stream manager: role pointers by layout, the fold of centre and LFE into the
// front pair, the host's channel order, further streams and the shared input set.
#include <gtest/gtest.h>

#include <vector>

#include "dsplib/patch/patch/Q7StreamManager.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;

namespace {

constexpr int streamFrames = 16;

/** Host buffers: eight main channels and a pair per further stream. */
struct HostBuffers
{
    // Eight main channels and 62 more, enough for 31 further pairs, all silent at the start.
    HostBuffers() : data(8 + 62, std::vector<float>(streamFrames, 0.0f))
    {
        for (auto& c : data)
            pointers.push_back(c.data());
    }
    std::vector<std::vector<float>> data;
    // These point into the vectors of data. Assigning a temporary moves both lists and keeps the
    // pointers valid; assigning from a named object would copy, and the pointers would still lead
    // to the other object's samples.
    std::vector<float*> pointers;
};

struct StreamManagerTest : ::testing::Test
{
    // Binds the host buffers after preparing, with the same channels as input and output. A test
    // that replaces host has to call this again, or the manager keeps the old pointers.
    void prepare(int layout)
    {
        streams.prepare(streamFrames, layout);
        streams.bindBuffers(host.pointers.data(), host.pointers.data(), streamFrames, 0);
    }

    /** Writes value into one role of stream 0 asked for with channels. */
    void write(int role, float value, int channels)
    {
        // Asking for the buffers is part of each write, as a part would do in a block. The value
        // is added and not stored, so earlier content of the channel shows up in the sum.
        float** roles = streams.getStreamBuffers(0, channels);
        for (int i = 0; i < streamFrames; ++i)
            roles[role][i] += value;
    }

    Q7StreamManager streams;
    HostBuffers host;
};

} // namespace

TEST_F(StreamManagerTest, StereoFoldsASurroundPartsCentreAndLfeIntoLeftAndRight)
{
    prepare(2);
    int count = 0;
    EXPECT_NE(streams.getOutputChannels(&count), nullptr);
    EXPECT_EQ(count, 2);
    write(Q7StreamManager::Centre, 1.0f, 6);
    write(Q7StreamManager::Lfe, 1.0f, 6);
    streams.foldStreams(streamFrames, 0);
    // Centre goes to each side at 0.7071, the square root of one half, and the LFE at 0.1. With
    // both at 1 the sum is 0.8071.
    EXPECT_FLOAT_EQ(host.data[0][3], 0.70710677f + 0.1f);
    EXPECT_FLOAT_EQ(host.data[1][3], 0.70710677f + 0.1f);
    // Adding 0 changes nothing, so what is read next is what the fold left behind.
    write(Q7StreamManager::Centre, 0.0f, 6);
    EXPECT_EQ(streams.getStreamBuffers(0, 6)[Q7StreamManager::Centre][3], 0.0f) << "the spares are cleared by the fold";
}

TEST_F(StreamManagerTest, SurroundLayoutsFoldOnlyWhatTheyHaveNoChannelFor)
{
    struct Case
    {
        int layout;
        float expectedLeft;
        const char* why;
    };
    // Each expected value is the sum of the roles that have no channel: both in quad, 0.7071 +
    // 0.1, the LFE alone in 5.0, and none in 5.1.
    const Case cases[] = {
        {6, 0.0f, "5.1 has a centre and an LFE channel: nothing is folded"},
        {4, 0.70710677f + 0.1f, "quad has neither: both go into the front pair"},
        {5, 0.1f, "5.0 has a centre but no LFE"},
    };
    for (const Case& c : cases)
    {
        // Silent buffers again, before prepare binds them: the left channel would otherwise still
        // hold the fold of the previous layout.
        host = HostBuffers();
        prepare(c.layout);
        write(Q7StreamManager::Centre, 1.0f, c.layout);
        write(Q7StreamManager::Lfe, 1.0f, c.layout);
        streams.foldStreams(streamFrames, 0);
        EXPECT_FLOAT_EQ(host.data[0][5], c.expectedLeft) << c.why;
    }
    host = HostBuffers();
    prepare(6);
    write(Q7StreamManager::Lfe, 1.0f, 6);
    EXPECT_EQ(host.data[5][0], 1.0f) << "in 5.1 the LFE role is channel 5";
}

TEST_F(StreamManagerTest, TheHostOrderFollowsTheLayout)
{
    prepare(3);
    int count = 0;
    float** list = streams.getOutputChannels(&count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(list[0], host.pointers[0]);
    EXPECT_EQ(list[1], host.pointers[2]);
    // The two silent places share one buffer, and the next check shows that it isn't the host
    // channel left out here, which comes last.
    EXPECT_EQ(list[2], list[3]) << "two silent entries";
    EXPECT_NE(list[2], host.pointers[1]);
    EXPECT_EQ(list[4], host.pointers[1]);

    prepare(8);
    list = streams.getOutputChannels(&count);
    ASSERT_EQ(count, 8);
    // Entry i is the host channel expected at place i of the list, so place 1 has to hold channel
    // 4 and place 7 channel 3.
    const int order[8] = {0, 4, 5, 6, 2, 7, 1, 3};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list[i], host.pointers[order[i]]) << i;

    prepare(7);
    list = streams.getOutputChannels(&count);
    EXPECT_EQ(count, 8) << "seven channels and a silent LFE slot, so channel 3 is not lost";
    EXPECT_EQ(list[7], host.pointers[3]);

    // With no channels there is no list: the answer is null and the count goes from 8 back to 0,
    // so callers can go by either.
    prepare(0);
    EXPECT_EQ(streams.getOutputChannels(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(StreamManagerTest, AnInactiveStreamRendersIntoTheMainOutputUntilActivated)
{
    prepare(2);
    float** fifth = streams.getStreamBuffers(5, 2);
    EXPECT_EQ(fifth[0], host.pointers[0]);
    streams.setStreamActive(2 + 8, true);
    // The new stream state is followed by a bind, and the buffers are then asked for again; the
    // pointers fetched before still lead to the main output.
    streams.bindBuffers(host.pointers.data(), host.pointers.data(), streamFrames, 0);
    fifth = streams.getStreamBuffers(5, 2);
    EXPECT_EQ(fifth[0], host.pointers[10]);
    EXPECT_EQ(fifth[1], host.pointers[11]);
    streams.setStreamsMerged(true);
    streams.bindBuffers(host.pointers.data(), host.pointers.data(), streamFrames, 0);
    EXPECT_EQ(streams.getStreamBuffers(5, 2)[0], host.pointers[0]) << "merged streams all render into the main one";
}

TEST_F(StreamManagerTest, SharedInputStandsInForStreamZeroAndCountsItsChannels)
{
    prepare(2);
    streams.setUseSharedInput(true);
    EXPECT_EQ(streams.getStreamBuffers(0, 4), streams.getChannelSet(Q7StreamManager::SharedInput));
    // The count is what the last request asked for, 4 here, although the layout is stereo. The
    // next bind starts a new block and sets it back to 0.
    EXPECT_EQ(streams.getSharedInputChannelCount(), 4);
    streams.bindBuffers(host.pointers.data(), host.pointers.data(), streamFrames, 0);
    EXPECT_EQ(streams.getSharedInputChannelCount(), 0);
    EXPECT_EQ(streams.getChannelSet(3), nullptr);
}

TEST_F(StreamManagerTest, PreparingTheSameBlockSizeKeepsTheBuffersAndBlocksAllocateNothing)
{
    prepare(2);
    float* scratch = streams.getChannelSet(Q7StreamManager::Scratch0)[0];
    // Leaves a mark in the buffer: the same address with a zero in it then proves that it was kept
    // and cleared, not replaced.
    scratch[3] = 1.0f;
    streams.prepare(streamFrames, 2);
    EXPECT_EQ(streams.getChannelSet(Q7StreamManager::Scratch0)[0], scratch);
    EXPECT_EQ(scratch[3], 0.0f) << "prepare clears";

    // Created after prepare, which may allocate; what is counted is the work of a block: bind,
    // stream and bus requests, and the fold.
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < 4; ++block)
    {
        streams.bindBuffers(host.pointers.data(), host.pointers.data(), streamFrames, 0);
        write(Q7StreamManager::Centre, 0.5f, 6);
        streams.getBusBuffers(1, 2);
        streams.foldStreams(streamFrames, 0);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(streams.getBusChannelCount(1), 2);
}
