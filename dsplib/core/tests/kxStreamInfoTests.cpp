#include <gtest/gtest.h>

#include "dsplib/core/kxStreamInfo.h"

using Fenn::Q7M::kxStreamInfo;

TEST(kxStreamInfo, a_new_stream_info_has_the_library_defaults_and_no_derived_beat_values)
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

TEST(kxStreamInfo, an_unchanged_tempo_computes_nothing_and_a_sample_rate_always_does)
{
    kxStreamInfo info;
    EXPECT_FALSE(info.setTempo(120.0));
    EXPECT_EQ(info.beatsPerSample, 0.0);

    info.setSampleRate(44100.0f);
    EXPECT_DOUBLE_EQ(info.beatsPerSample, 120.0 / (44100.0 * 60.0));
    EXPECT_DOUBLE_EQ(info.samplesPerBeat, 22050.0);
}

TEST(kxStreamInfo, a_changed_tempo_recomputes_the_beat_length)
{
    kxStreamInfo info;
    info.setSampleRate(48000.0f);
    EXPECT_TRUE(info.setTempo(60.0));
    EXPECT_DOUBLE_EQ(info.samplesPerBeat, 48000.0);

    EXPECT_TRUE(info.setTempo(0.0));
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);
}

TEST(kxStreamInfo, a_zero_sample_rate_gives_zeros_rather_than_a_division_by_zero)
{
    kxStreamInfo info;
    info.setSampleRate(0.0f);
    EXPECT_EQ(info.invSampleRate, 0.0f);
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);
}

TEST(kxStreamInfo, advancing_moves_the_song_position_by_the_block_in_beats)
{
    kxStreamInfo info;
    info.setSampleRate(44100.0f);
    info.advance(512);
    EXPECT_DOUBLE_EQ(info.songPosition, 512.0 * 120.0 / (44100.0 * 60.0));
    EXPECT_NEAR(info.songPosition, 0.0232, 0.0001);
}
