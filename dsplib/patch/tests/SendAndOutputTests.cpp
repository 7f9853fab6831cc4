// The patch's output stage: pan law, send levels, ramps and the sparse peak meter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/patch/patch/Q7SendAndOutput.h"
#include "dsplib/patch/patch/Q7StreamManager.h"

using namespace Fenn::Q7M;

namespace {

constexpr int frames = 32;

// Runs the output stage on a stereo input held at 1.0, so each output sample reads directly as the
// gain applied to it.
struct SendAndOutputTest : ::testing::Test
{
    SendAndOutputTest() : host(8 + 62, std::vector<float>(frames, 0.0f)), input(2, std::vector<float>(frames, 1.0f))
    {
        // The stage works through these raw pointers, so they must be taken again whenever a
        // channel's storage may have been replaced.
        for (auto& c : host)
            hostPointers.push_back(c.data());
        for (auto& c : input)
            inputPointers.push_back(c.data());
        streams.prepare(frames, 2);
        stage.setup(&streams, nullptr, 1.0f / frames);
        // The normalised value is the bus number divided by 32, so 1/32 selects bus 1 and 3/32
        // selects bus 3.
        stage.setParameter(Q7SendAndOutput::OutputBus, 1.0f / 32.0f); // "Out 1"
    }

    void block()
    {
        // The host buffers serve as both input and output, and they must be bound before process
        // writes through the stream manager.
        streams.bindBuffers(hostPointers.data(), hostPointers.data(), frames, 0);
        stage.process(inputPointers.data(), frames, 0, 2, nullptr);
    }

    // The index k counts sends from zero: bus 0 carries Send1 and bus 1 carries Send2.
    float bus(int k, int channel, int i) { return streams.getBusBuffers(k, 0)[channel][i]; }

    Q7StreamManager streams;
    Q7SendAndOutput stage;
    std::vector<std::vector<float>> host;
    std::vector<float*> hostPointers;
    std::vector<std::vector<float>> input;
    std::vector<float*> inputPointers;
};

} // namespace

TEST_F(SendAndOutputTest, PanSpreadsConstantPower)
{
    struct Case
    {
        float pan;
        float left;
        float right;
    };
    const float root2 = 1.4142137f;
    // The squares of left and right add up to 2 in each case: 2 + 0, 0 + 2 and 1 + 1. The centre
    // therefore has unity gain on both sides.
    const Case cases[] = {{0.0f, root2, 0.0f}, {1.0f, 0.0f, root2}, {0.5f, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        stage.setParameter(Q7SendAndOutput::Pan, c.pan);
        EXPECT_NEAR(stage.getTargetLeft(), c.left, 1e-5f) << "pan " << c.pan;
        EXPECT_NEAR(stage.getTargetRight(), c.right, 1e-5f) << "pan " << c.pan;
    }
}

TEST_F(SendAndOutputTest, APostFaderSendFollowsTheGainAndAPreFaderOneDoesNot)
{
    stage.setParameter(Q7SendAndOutput::Gain, 0.5f);
    stage.setParameter(Q7SendAndOutput::Send1On, 1.0f);
    stage.setParameter(Q7SendAndOutput::Send1Level, 1.0f);
    EXPECT_FLOAT_EQ(stage.getSendGain(0), 0.5f);
    stage.setParameter(Q7SendAndOutput::Send1Pre, 1.0f);
    EXPECT_FLOAT_EQ(stage.getSendGain(0), 1.0f);

    // Setting up again makes the block start at the new gains. Sample 5 is early in the block,
    // where a ramp would still be under way.
    stage.setup(&streams, nullptr, 1.0f / frames);
    block();
    EXPECT_FLOAT_EQ(bus(0, 0, 5), 1.0f) << "the full signal reaches a pre-fader send";
    EXPECT_FLOAT_EQ(bus(1, 0, 5), 0.0f) << "a send that is off costs nothing and adds nothing";
}

TEST_F(SendAndOutputTest, ABusChangeJumpsWhileAGainChangeRamps)
{
    block();
    EXPECT_NEAR(host[0][frames - 1], 1.0f, 1e-4f) << "the pan law gives unity in the middle";
    stage.setParameter(Q7SendAndOutput::Gain, 0.0f);
    // Clears the first block's output, so the checks below see the second block alone.
    host.assign(host.size(), std::vector<float>(frames, 0.0f));
    for (std::size_t c = 0; c < host.size(); ++c)
        hostPointers[c] = host[c].data();
    block();
    EXPECT_NEAR(host[0][0], 1.0f, 1e-4f) << "the ramp starts at the old gain";
    // The gain falls by 1/32 a sample, so the last of the 32 samples is at 1 - 31/32, about 0.031.
    // Zero is reached only after the block.
    EXPECT_LT(host[0][frames - 1], 0.1f);
    EXPECT_GT(host[0][frames - 1], 0.0f);

    stage.setParameter(Q7SendAndOutput::Gain, 1.0f);
    stage.setup(&streams, nullptr, 1.0f / frames);
    stage.setParameter(Q7SendAndOutput::OutputBus, 3.0f / 32.0f); // "Out 3": stream 2
    EXPECT_FLOAT_EQ(stage.getCurrentLeft(), stage.getTargetLeft()) << "no ramp on a new destination";
    EXPECT_EQ(stage.getOutputBus(), 3);
}

TEST_F(SendAndOutputTest, DisabledOutputsLeaveTheSendsWorking)
{
    stage.setParameter(Q7SendAndOutput::Send2On, 1.0f);
    stage.setParameter(Q7SendAndOutput::Send2Level, 0.5f);
    stage.setParameter(Q7SendAndOutput::OutputsEnabled, 0.0f);
    stage.setup(&streams, nullptr, 1.0f / frames);
    block();
    EXPECT_FLOAT_EQ(host[0][4], 0.0f);
    // This is the right channel of Send2: input 1.0 times level 0.5, unaffected by the disabled
    // outputs.
    EXPECT_FLOAT_EQ(bus(1, 1, 4), 0.5f);
}

TEST(Q7SendAndOutputMeterTest, TheMeterLooksAtPowerOfTwoPositionsOnly)
{
    // The 9s mark positions that must not be read, 0 and 1 among them. Sixteen frames look at
    // positions 2, 4 and 8, whose largest value is 0.75; two frames look at none.
    const float samples[16] = {9, 9, 0.5f, 9, 0.25f, 9, 9, 9, 0.75f, 9, 9, 9, 9, 9, 9, 9};
    float meter = 0.0f;
    Q7SendAndOutput::peakMeter(samples, 4, meter);
    EXPECT_FLOAT_EQ(meter, 0.5f) << "a 4-frame block meters position 2 only";
    // The meter is passed by reference, so it is cleared before each call to keep an earlier peak
    // out of the next result.
    meter = 0.0f;
    Q7SendAndOutput::peakMeter(samples, 16, meter);
    EXPECT_FLOAT_EQ(meter, 0.75f);
    meter = 0.0f;
    Q7SendAndOutput::peakMeter(samples, 2, meter);
    EXPECT_EQ(meter, 0.0f);
}
