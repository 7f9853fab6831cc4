/*
 * Checks a bank of four oscillators, one per lane, that computes six waveforms at once.
 * setWaveform() maps a type from 0 to 7 to one of the six waves and a shape, and shifts the lane's
 * phase when it enters or leaves the falling saw. computeWaveforms() fills outputs[wave][lane] for
 * given phases and increments, and selectedOutputs() then picks one wave per lane by waveIndex, so
 * it depends on the last compute call. The values are held against a scalar reference.
 */
#include "dspblocks/oscillators/MiniCloneOscillators.h"
#include "dspblocks/tests/MiniCloneReference.h"

#include <gtest/gtest.h>

#include <cmath>

using Fenn::Q7M::MiniCloneOscillators;
using BankLanes = MiniCloneOscillators::Lanes;

TEST(MiniCloneOscillatorsTest, SetWaveformStoresTheTypeItsShapeAndMovesThePhaseIntoAndOutOfTheSaw)
{
    MiniCloneOscillators bank;
    bank.phase = BankLanes(0.9f, 0.1f, 0.5f, 0.0f);
    bank.baseOffset = BankLanes(0.01f);

    bank.setWaveform(0, 3);
    EXPECT_EQ(bank.waveIndex[0], MiniCloneOscillators::RisingSaw);
    EXPECT_EQ(bank.phase[0], 0.9f) << "rising saw has no offset: no move";
    // 0.9 + 0.25 = 1.15, which wraps to 0.15; going back, 0.15 - 0.25 = -0.1 wraps to 0.9.
    bank.setWaveform(0, 4);
    EXPECT_FLOAT_EQ(bank.phase[0], 0.15f) << "into the falling saw: +0.25, wrapped once";
    bank.setWaveform(0, 3);
    EXPECT_FLOAT_EQ(bank.phase[0], 0.9f) << "out of it: -0.25, wrapped once";
    bank.setWaveform(1, 4);
    // A second shift would have taken the phase to 0.6.
    bank.setWaveform(1, 4);
    EXPECT_FLOAT_EQ(bank.phase[1], 0.35f) << "the same type again does not move the phase";

    struct Case
    {
        unsigned type;
        float shape;
    };
    // Types 5, 6 and 7 are one pulse wave at three widths, so they share a wave index and differ
    // by shape alone.
    for (const Case c : {Case{2, 0.76f}, Case{5, 0.495f}, Case{6, 0.295f}, Case{7, 0.175f}})
    {
        bank.setWaveform(2, c.type);
        EXPECT_FLOAT_EQ(bank.shape[2], c.shape) << c.type;
        EXPECT_EQ(bank.waveIndex[2], c.type == 2 ? MiniCloneOscillators::HalfSaw : MiniCloneOscillators::Pulse)
            << c.type;
    }

    const MiniCloneOscillators before = bank;
    bank.setWaveform(3, 8);
    // As an unsigned value -1 becomes the largest one, so the same upper bound turns it away.
    bank.setWaveform(3, static_cast<unsigned>(-1));
    EXPECT_EQ(bank.waveIndex, before.waveIndex) << "types above 7 change nothing";
    EXPECT_EQ(bank.shape[3], before.shape[3]);
    EXPECT_EQ(bank.phase[3], before.phase[3]);
}

TEST(MiniCloneOscillatorsTest, EveryWaveformOfEveryLaneFollowsItsDefinitionNearAndAwayFromTheEdges)
{
    MiniCloneOscillators bank;
    // The pulse falls where the phase reaches the shape, so each lane has its edge elsewhere. At
    // an increment of 0.3 the corrections around both edges of the 0.05 wide pulse overlap.
    bank.shape = BankLanes(0.5f, 0.05f, 0.95f, 0.3f);
    const float phases[] = {0.0f, 0.004f, 0.2f, 0.5f, 0.51f, 0.7f, 0.998f, 0.96f, 0.049f, 0.94f};
    for (float dt : {0.01f, 0.05f, 0.3f})
        for (float p : phases)
        {
            // Lane 1 runs backwards through the cycle: phases 0.96 and 0.94 put it at 0.039 and
            // 0.059, on either side of its edge at 0.05.
            const BankLanes t(p, 1.0f - p - 0.001f > 0.0f ? 1.0f - p - 0.001f : 0.0f, p * 0.5f, p);
            bank.computeWaveforms(t, BankLanes(dt));
            for (std::size_t lane = 0; lane < 4; ++lane)
            {
                for (std::size_t w = 0; w < 6; ++w)
                    EXPECT_NEAR(bank.outputs[w][lane],
                                MiniCloneReference::wave(static_cast<int>(w), t[lane], dt, bank.shape[lane]), 2e-6f)
                        << "dt " << dt << " phase " << t[lane] << " lane " << lane << " wave " << w;
            }
        }
}

TEST(MiniCloneOscillatorsTest, TheShapesHaveTheirCornersWhereTheWaveformsPromise)
{
    MiniCloneOscillators bank;
    bank.computeWaveforms(BankLanes(0.0f, 0.5f, 0.25f, 0.75f), BankLanes(0.0f));
    EXPECT_EQ(bank.outputs[MiniCloneOscillators::Triangle][0], 1.0f) << "+1 at phase 0";
    EXPECT_EQ(bank.outputs[MiniCloneOscillators::Triangle][1], -1.0f) << "-1 at phase 0.5";
    // An increment of 0 plays the plain square of width 0.5, without NaN from the corrections.
    EXPECT_EQ(bank.outputs[MiniCloneOscillators::Pulse][2], 1.0f);
    EXPECT_EQ(bank.outputs[MiniCloneOscillators::Pulse][3], -1.0f);
    // The reference's edge correction divides by the increment, which is 0 here, so all six waves
    // are checked for NaN and infinity in every lane.
    for (const BankLanes& wave : bank.outputs)
        for (std::size_t lane = 0; lane < 4; ++lane)
            EXPECT_TRUE(std::isfinite(wave[lane]));

    // Set directly rather than through setWaveform(), which would also change shapes and phases;
    // the outputs are those of the call above.
    bank.waveIndex = {0, 5, 3, 4};
    const BankLanes chosen = bank.selectedOutputs();
    EXPECT_EQ(chosen[0], bank.outputs[0][0]);
    EXPECT_EQ(chosen[1], bank.outputs[5][1]);
    EXPECT_EQ(chosen[3], bank.outputs[4][3]);
}
