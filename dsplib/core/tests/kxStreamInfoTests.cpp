/*
 * Checks that the beat values derived from sample rate and tempo follow the setters. Setting a
 * rate recomputes them every time, setting a tempo only when it differs from the stored one. A new
 * object starts with both at zero, which is why the advance test sets a rate first.
 */
#include <gtest/gtest.h>

#include "dsplib/core/kxStreamInfo.h"

using Fenn::Q7M::kxStreamInfo;

TEST(kxStreamInfo, ANewStreamInfoHasTheLibraryDefaultsAndNoDerivedBeatValues)
{
    kxStreamInfo info;
    EXPECT_EQ(info.sampleRate, 44100.0f);
    EXPECT_EQ(info.invSampleRate, 1.0f / 44100.0f);
    EXPECT_EQ(info.blockSize, 4096);
    EXPECT_EQ(info.numInputs, 2);
    EXPECT_EQ(info.numOutputs, 2);
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(info.beatsPerBar, 4.0);
    EXPECT_EQ(info.songPosition, 0.0);
    EXPECT_EQ(info.barStartPosition, 0.0);
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);
    EXPECT_FALSE(info.transportFlag);
    EXPECT_FALSE(info.auxArrayA);
}

TEST(kxStreamInfo, AnUnchangedTempoComputesNothingAndASampleRateAlwaysDoes)
{
    kxStreamInfo info;
    // 120 is already the tempo, so the call reports no change and the derived values stay at their
    // initial zero.
    EXPECT_FALSE(info.setTempo(120.0));
    EXPECT_EQ(info.beatsPerSample, 0.0);

    // The same rate as the default still fills them in: 44100 * 60 / 120 = 22050 samples per beat.
    info.setSampleRate(44100.0f);
    EXPECT_DOUBLE_EQ(info.beatsPerSample, 120.0 / (44100.0 * 60.0));
    EXPECT_DOUBLE_EQ(info.samplesPerBeat, 22050.0);
}

TEST(kxStreamInfo, AChangedTempoRecomputesTheBeatLength)
{
    kxStreamInfo info;
    info.setSampleRate(48000.0f);
    EXPECT_TRUE(info.setTempo(60.0));
    EXPECT_DOUBLE_EQ(info.samplesPerBeat, 48000.0);

    // A stopped tempo has no beat length, so both values become 0 rather than one of them
    // infinite.
    EXPECT_TRUE(info.setTempo(0.0));
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);
}

TEST(kxStreamInfo, AZeroSampleRateGivesZerosRatherThanADivisionByZero)
{
    kxStreamInfo info;
    info.setSampleRate(0.0f);
    EXPECT_EQ(info.invSampleRate, 0.0f);
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);
}

TEST(kxStreamInfo, AdvancingMovesTheSongPositionByTheBlockInBeats)
{
    kxStreamInfo info;
    info.setSampleRate(44100.0f);
    info.advance(512);
    EXPECT_DOUBLE_EQ(info.songPosition, 512.0 * 120.0 / (44100.0 * 60.0));
    // Worked by hand: 512 samples at 22050 per beat are about 0.0232 beats.
    EXPECT_NEAR(info.songPosition, 0.0232, 0.0001);
}
